// Replacing a file whole: temporary file, flush, rename.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "platform/fs.h"

namespace platform {

namespace {

std::string errno_text(int e) { return std::generic_category().message(e); }

// A name beside the file that no other writer of this process or another
// one uses at the same time.
std::string temporary_name(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

std::string folder_of(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        auto n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return ok();
}

}  // namespace

Status write_file_replacing(const std::string& path, std::string_view bytes) {
    const std::string temp = temporary_name(path);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return fail(errno_text(errno));
    Status written = write_all(fd, bytes);
    if (written && ::fsync(fd) != 0) written = fail(errno_text(errno));
    if (::close(fd) != 0 && written) written = fail(errno_text(errno));
    if (written && ::rename(temp.c_str(), path.c_str()) != 0) written = fail(errno_text(errno));
    if (!written) {
        ::unlink(temp.c_str());
        return written;
    }
    // The rename itself reaches the disk with the folder.
    if (int dir = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return ok();
}

}  // namespace platform
