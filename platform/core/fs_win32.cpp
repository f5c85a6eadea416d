// The file seam on Windows: UTF-8 paths become UTF-16 for the wide calls.
#include <windows.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/core/bounded_read.h"
#include "platform/native_file.h"
#include "platform/text.h"

namespace platform::native {

namespace {

std::wstring wide(const std::string& path) {
    const std::u16string units = utf8_to_utf16(path);
    return std::wstring(units.begin(), units.end());
}

std::string system_message(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string units;
    if (n != 0 && text) units.assign(text, text + n);
    if (text) LocalFree(text);
    while (!units.empty() && (units.back() == u'\n' || units.back() == u'\r' || units.back() == u' '))
        units.pop_back();
    return utf16_to_utf8_lossy(units);
}

FileError error_of(DWORD code) {
    FileErrorKind kind = FileErrorKind::Other;
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) kind = FileErrorKind::Exists;
    return FileError{kind, static_cast<long>(code), system_message(code)};
}
std::unexpected<FileError> fail_last() { return std::unexpected(error_of(GetLastError())); }

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t value_of(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileError is_directory() { return FileError{FileErrorKind::IsDirectory, ERROR_DIRECTORY, "Is a directory"}; }

}  // namespace

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, INVALID)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (is_open()) CloseHandle(handle_of(handle_));
        handle_ = std::exchange(other.handle_, INVALID);
    }
    return *this;
}

File::~File() {
    if (is_open()) CloseHandle(handle_of(handle_));
}

FileResult<void> File::write(std::string_view bytes) {
    if (!is_open()) return std::unexpected(error_of(ERROR_INVALID_HANDLE));
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle_of(handle_), bytes.data(), chunk, &written, nullptr)) return fail_last();
        bytes.remove_prefix(written);
    }
    return {};
}

FileResult<void> File::sync() {
    if (!is_open()) return std::unexpected(error_of(ERROR_INVALID_HANDLE));
    if (!FlushFileBuffers(handle_of(handle_))) return fail_last();
    return {};
}

FileResult<void> File::close() {
    if (!is_open()) return std::unexpected(error_of(ERROR_INVALID_HANDLE));
    if (!CloseHandle(handle_of(std::exchange(handle_, INVALID)))) return fail_last();
    return {};
}

FileResult<File> file_create_new(const std::string& path) {
    // CREATE_NEW fails on any existing name, a link included, and the new
    // file is never reached through one.
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail_last();
    return File(value_of(h));
}

FileResult<File> file_open_append(const std::string& path) {
    // Append-only writes (no FILE_WRITE_DATA) land at the end whoever else
    // appends; read access lets append_line look at the last byte.
    HANDLE h = CreateFileW(wide(path).c_str(), FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE, SHARE_ALL, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail_last();
    File file(value_of(h));
    // A console, a pipe or a device is not a file on a disk.
    if (GetFileType(h) != FILE_TYPE_DISK) return std::unexpected(FileError{FileErrorKind::NotRegular, 0, {}});
    return file;
}

FileResult<void> File::append_line(std::string_view line) {
    if (!is_open()) return std::unexpected(error_of(ERROR_INVALID_HANDLE));
    HANDLE h = handle_of(handle_);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) return fail_last();
    std::string text;
    if (size.QuadPart > 0) {
        OVERLAPPED at{};
        const std::uint64_t offset = std::uint64_t(size.QuadPart) - 1;
        at.Offset = DWORD(offset & 0xFFFFFFFFu);
        at.OffsetHigh = DWORD(offset >> 32);
        char last = '\n';
        DWORD n = 0;
        if (ReadFile(h, &last, 1, &n, &at) && n == 1 && last != '\n') text = "\n";
    }
    text.append(line);
    // An append-only handle cannot cut the file back: a line that a full
    // disk stopped part-way is ended by the next line's leading line feed.
    return write(text);
}

FileResult<std::string> file_read_regular(const std::string& path, std::size_t max_bytes) {
    const std::wstring name = wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return fail_last();
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return std::unexpected(is_directory());
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail_last();
    File closer(value_of(h));
    // A console, a pipe or a device is not a file on a disk.
    if (GetFileType(h) != FILE_TYPE_DISK) return std::unexpected(FileError{FileErrorKind::NotRegular, 0, {}});
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return fail_last();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::unexpected(is_directory());
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    return read_bounded(size, max_bytes, [h](char* data, std::size_t room) -> FileResult<std::size_t> {
        DWORD n = 0;
        if (!ReadFile(h, data, static_cast<DWORD>(std::min<std::size_t>(room, 1u << 30)), &n, nullptr))
            return fail_last();
        return n;
    });
}

FileResult<void> file_replace(const std::string& from, const std::string& to) {
    if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail_last();
    return {};
}

FileResult<void> file_remove(const std::string& path) {
    if (!DeleteFileW(wide(path).c_str())) return fail_last();
    return {};
}

FileResult<void> dir_create_private(const std::string& path) {
    // A folder below the user's own temporary folder inherits its owner-only
    // access.
    if (!CreateDirectoryW(wide(path).c_str(), nullptr)) return fail_last();
    return {};
}

namespace {

// UTF-16 in UTF-8, with each lone surrogate as the three bytes its code
// point would take: bytes that are no valid UTF-8.
std::string utf8_keeping_lone_surrogates(std::u16string_view units) {
    const auto high = [](char16_t u) { return u >= 0xD800 && u < 0xDC00; };
    const auto low = [](char16_t u) { return u >= 0xDC00 && u < 0xE000; };
    std::string out;
    std::u16string run;
    const auto flush = [&] {
        out += utf16_to_utf8_lossy(run);  // the run is valid: nothing is replaced
        run.clear();
    };
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (high(u) && i + 1 < units.size() && low(units[i + 1])) {
            run += u;
            run += units[++i];
        } else if (high(u) || low(u)) {
            flush();
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            run += u;
        }
    }
    flush();
    return out;
}

}  // namespace

std::optional<std::string> env_value(const std::string& name) {
    const std::wstring wide_name = wide(name);
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            value.clear();
            break;
        }
        // Too small a buffer: n is the size it takes, the NUL included.
        if (n < value.size()) {
            value.resize(n);
            break;
        }
        value.resize(n);
    }
    return utf8_keeping_lone_surrogates(std::u16string(value.begin(), value.end()));
}

// The thread start (over _beginthreadex) takes the stack size as a 32-bit
// number and would cut a larger one silently, and a size within it that the
// address space cannot hold still starts a thread: both are refused here, the
// second by reserving the stack once and giving it back.
std::expected<void, std::string> thread_stack_check(std::size_t bytes) {
    void* reserved = VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
    if (!reserved) return std::unexpected(system_message(GetLastError()));
    VirtualFree(reserved, 0, MEM_RELEASE);
    if (bytes > std::numeric_limits<unsigned>::max())
        return std::unexpected(std::string("The stack size is larger than a thread on this system can be given (under 4 GiB)."));
    return {};
}

std::string error_code_message(const std::error_code& ec) {
    if (ec.category() == std::system_category()) return system_message(static_cast<DWORD>(ec.value()));
    return ec.message();
}

}  // namespace platform::native
