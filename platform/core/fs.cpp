// Files, folders, text and time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "platform/fs.h"

namespace platform {

namespace {

constexpr std::string_view NOT_UTF8 = "the file is not UTF-8 text";
constexpr std::string_view NOT_REGULAR = "not a regular file";
constexpr std::string_view TOO_LARGE = "the file is larger than {} bytes";
constexpr std::string_view CLOCK_BEFORE_EPOCH = "the system clock is set before 1970-01-01";

std::string errno_text(int e) { return std::generic_category().message(e); }

// Every byte, across short writes and interruptions.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        auto n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

struct Fd {
    int fd;
    ~Fd() { ::close(fd); }
};

// The length of the UTF-8 sequence at text[i] and its code point, or 0 when
// the bytes there are not well-formed UTF-8.
std::size_t utf8_decode(std::string_view text, std::size_t i, char32_t& cp) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    unsigned char c = b(0);
    std::size_t n;
    char32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

bool is_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        auto n = utf8_decode(text, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

Result<std::string> read_regular_file(const std::string& path, std::size_t max_bytes) {
    // The type is looked at before opening, so a FIFO or a device is never
    // opened; the open does not block should one appear in between, and the
    // descriptor's own type is what counts.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(errno_text(errno));
    if (S_ISDIR(st.st_mode)) return fail(errno_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return fail(std::string(NOT_REGULAR));
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(errno_text(errno));
    Fd closer{fd};
    if (::fstat(fd, &st) != 0) return fail(errno_text(errno));
    if (S_ISDIR(st.st_mode)) return fail(errno_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return fail(std::string(NOT_REGULAR));
    auto too_large = [&] { return fail(fmt::format(fmt::runtime(TOO_LARGE), max_bytes)); };
    if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return too_large();
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t have = 0;
    for (;;) {
        // The file may grow while it is read: the bound holds for what is read.
        if (have == bytes.size()) {
            if (have > max_bytes) return too_large();
            bytes.resize(std::min(max_bytes + 1, std::max<std::size_t>(have * 2, 4096)));
        }
        auto n = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno_text(errno));
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
        if (have > max_bytes) return too_large();
    }
    bytes.resize(have);
    return bytes;
}

Result<std::string> read_file_to_string(const std::string& path, std::size_t max_bytes) {
    auto text = read_regular_file(path, max_bytes);
    if (!text) return text;
    if (!is_utf8(*text)) return fail(std::string(NOT_UTF8));
    return text;
}

Status replace_file(const std::string& path, std::string_view bytes) {
    const std::string tmp = path + ".tmp";
    auto error = [](std::string_view what, const std::string& p, int e) {
        return fail(fmt::format("{} {}: {}", what, p, errno_text(e)));
    };
    // Created new, never opened through a link: whatever holds the name is
    // a leftover of an earlier write (or was put there), and removing the
    // name never touches what a link points to.
    auto create = [&] { return ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644); };
    int fd = create();
    if (fd < 0 && errno == EEXIST && ::unlink(tmp.c_str()) == 0) fd = create();
    if (fd < 0) return error("cannot write", tmp, errno);
    auto abandon = [&](std::string_view what, const std::string& p) {
        int e = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return error(what, p, e);
    };
    if (!write_all(fd, bytes)) return abandon("cannot write", tmp);
    if (::fsync(fd) != 0) return abandon("cannot write", tmp);
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return abandon("cannot write", tmp);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return abandon("cannot replace", path);
    // The new name is durable once its folder is flushed; a folder that
    // cannot be flushed leaves the file in place all the same.
    std::string dir = std::filesystem::path(path).parent_path().string();
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return ok();
}

Status create_dir_all(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return fail(ec.message());
    if (!std::filesystem::is_directory(path, ec)) return fail(errno_text(ENOTDIR));
    return ok();
}

Result<std::uint64_t> unix_time_now() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    if (secs < 0) return fail(std::string(CLOCK_BEFORE_EPOCH));
    return static_cast<std::uint64_t>(secs);
}

AppendFile::AppendFile(AppendFile&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

AppendFile& AppendFile::operator=(AppendFile&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

AppendFile::~AppendFile() {
    if (fd_ >= 0) ::close(fd_);
}

Status AppendFile::write(std::string_view bytes) {
    if (fd_ < 0) return fail(errno_text(EBADF));
    if (!write_all(fd_, bytes)) return fail(errno_text(errno));
    return ok();
}

Result<AppendFile> open_append(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return fail(errno_text(errno));
    AppendFile f;
    f.fd_ = fd;
    return f;
}

std::string str_trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        char32_t cp;
        auto n = utf8_decode(text, begin, cp);
        if (n == 0 || !is_white_space(cp)) break;
        begin += n;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last sequence.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        char32_t cp;
        auto n = utf8_decode(text, start, cp);
        if (n != end - start || !is_white_space(cp)) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string str_replace_all(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    std::size_t pos = 0;
    for (auto hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, pos)) {
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace platform
