/*
 * Finds folders only the effective user can reach. The runtime folder comes from XDG_RUNTIME_DIR
 * when it is absolute and passes check_private_folder; otherwise a named folder under an absolute
 * TMPDIR or /tmp is used, made with mode 0700 on request and checked the same way.
 */
#include "platform/posix/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "platform/path.h"

namespace platform::posix {

namespace {
constexpr std::string_view FOLDER_UNSAFE = "the folder {} is not a private folder of this user";
std::string errno_text(int e) { return std::generic_category().message(e); }
}  // namespace

Status check_private_folder(const std::string& path) {
    struct stat st{};
    // lstat does not follow a symbolic link, so a link fails the S_ISDIR test below.
    if (::lstat(path.c_str(), &st) != 0) return fail(errno_text(errno));
    // Any group or other bit refuses the folder: 0700 passes, 0750 fails.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return fail(fmt::format(fmt::runtime(FOLDER_UNSAFE), path));
    return ok();
}

std::optional<std::string> user_runtime_folder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        if (check_private_folder(runtime)) return std::string(runtime);
    return std::nullopt;
}

Result<std::string> private_temporary_folder(std::string_view name, bool make) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = path_join(tmp && tmp[0] == '/' ? tmp : "/tmp", name);
    // EEXIST is tolerated because the existing folder, whoever made it, must still pass the check
    // below.
    if (make && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(errno_text(errno));
    if (auto st = check_private_folder(folder); !st) return std::unexpected(st.error());
    return folder;
}

Result<std::string> private_runtime_folder(std::string_view fallback_name) {
    if (auto runtime = user_runtime_folder()) return std::move(*runtime);
    return private_temporary_folder(fallback_name, true);
}

}  // namespace platform::posix
