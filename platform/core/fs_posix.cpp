// The file seam on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/core/bounded_read.h"
#include "platform/native_file.h"
#include "platform/path.h"

namespace platform::native {

namespace {

FileError error_of(int e) {
    FileErrorKind kind = FileErrorKind::Other;
    if (e == EEXIST) kind = FileErrorKind::Exists;
    if (e == EISDIR) kind = FileErrorKind::IsDirectory;
    return FileError{kind, e, std::generic_category().message(e)};
}
std::unexpected<FileError> fail_errno() { return std::unexpected(error_of(errno)); }

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

// The kind of a file that is not a regular one, or none.
std::optional<FileError> not_regular(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return error_of(EISDIR);
    if (!S_ISREG(st.st_mode)) return FileError{FileErrorKind::NotRegular, 0, {}};
    return std::nullopt;
}

}  // namespace

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, INVALID)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (is_open()) ::close(fd_of(handle_));
        handle_ = std::exchange(other.handle_, INVALID);
    }
    return *this;
}

File::~File() {
    if (is_open()) ::close(fd_of(handle_));
}

FileResult<void> File::write(std::string_view bytes) {
    if (!is_open()) return std::unexpected(error_of(EBADF));
    while (!bytes.empty()) {
        auto n = ::write(fd_of(handle_), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_errno();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

FileResult<void> File::sync() {
    if (!is_open()) return std::unexpected(error_of(EBADF));
    if (::fsync(fd_of(handle_)) != 0) return fail_errno();
    return {};
}

FileResult<void> File::close() {
    if (!is_open()) return std::unexpected(error_of(EBADF));
    const int fd = fd_of(std::exchange(handle_, INVALID));
    if (::close(fd) != 0) return fail_errno();
    return {};
}

FileResult<File> file_create_new(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return fail_errno();
    return File(fd);
}

FileResult<File> file_open_append(const std::string& path) {
    // Read access lets append_line look at the last byte. A FIFO opened
    // without blocking (for reading and writing it never waits for a peer)
    // is then refused by its type, like a device or a socket.
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return fail_errno();
    File file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail_errno();
    if (auto e = not_regular(st)) return std::unexpected(*e);
    return file;
}

FileResult<void> File::append_line(std::string_view line) {
    if (!is_open()) return std::unexpected(error_of(EBADF));
    const int fd = fd_of(handle_);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail_errno();
    std::string text;
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') text = "\n";
    text.append(line);
    std::size_t written = 0;
    while (written < text.size()) {
        auto n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            // O_APPEND left the offset at the end of what this call wrote;
            // cut it off unless another writer has added to the file since.
            if (written > 0) {
                const off_t end = ::lseek(fd, 0, SEEK_CUR);
                struct stat now {};
                if (end >= off_t(written) && ::fstat(fd, &now) == 0 && now.st_size == end)
                    (void)::ftruncate(fd, end - off_t(written));
            }
            return std::unexpected(error_of(e));
        }
        written += static_cast<std::size_t>(n);
    }
    return {};
}

FileResult<std::string> file_read_regular(const std::string& path, std::size_t max_bytes) {
    // The type is looked at before opening, so a FIFO or a device is never
    // opened; the open does not block should one appear in between, and the
    // descriptor's own type is what counts.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail_errno();
    if (auto e = not_regular(st)) return std::unexpected(*e);
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail_errno();
    File closer(fd);
    if (::fstat(fd, &st) != 0) return fail_errno();
    if (auto e = not_regular(st)) return std::unexpected(*e);
    return read_bounded(static_cast<std::uint64_t>(st.st_size), max_bytes,
                        [fd](char* data, std::size_t room) -> FileResult<std::size_t> {
                            for (;;) {
                                const auto n = ::read(fd, data, room);
                                if (n >= 0) return static_cast<std::size_t>(n);
                                if (errno != EINTR) return fail_errno();
                            }
                        });
}

FileResult<void> file_replace(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return fail_errno();
    // The new name is durable once its folder is flushed; a folder that
    // cannot be flushed leaves the file in place all the same.
    const std::string dir = path_parent(to).value_or(".");
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

FileResult<void> file_remove(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return fail_errno();
    return {};
}

FileResult<void> dir_create_private(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0) return fail_errno();
    return {};
}

std::optional<std::string> env_value(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

// The thread start refuses a stack it cannot map, with the system's error.
std::expected<void, std::string> thread_stack_check(std::size_t) { return {}; }

std::string error_code_message(const std::error_code& ec) { return ec.message(); }

}  // namespace platform::native
