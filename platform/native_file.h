// The file seam: the few file calls that portable code needs from the
// operating system, with one implementation per system, chosen by the build
// (platform/core/fs_posix.cpp, platform/core/fs_win32.cpp). Paths are UTF-8
// text; the Windows implementation turns them into UTF-16 for the wide calls,
// so a name with any letters works whatever the system's code page. Beside
// the files, the few other facts of the system that portable code checks.
//
// Every call may be made from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform::native {

enum class FileErrorKind {
    Exists,       // the name is taken (create-new, a new folder)
    IsDirectory,  // a folder where a file was wanted
    NotRegular,   // a device, a FIFO, a socket ... where a file was wanted
    TooLarge,     // longer than the bound of a read
    Other,
};

struct FileError {
    FileErrorKind kind = FileErrorKind::Other;
    long code = 0;        // the system's error number (errno, or a Win32 error code)
    std::string message;  // the system's text for it
};

template <class T>
using FileResult = std::expected<T, FileError>;

// A file open for writing; closed when dropped.
class File {
public:
    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    bool is_open() const { return handle_ != INVALID; }
    // Every byte, across short writes and interruptions.
    [[nodiscard]] FileResult<void> write(std::string_view bytes);
    // Adds one line (bytes ending with a line feed) to a file opened with
    // file_open_append, whole or not at all: a write that stops part-way (a
    // full disk) is cut back to the length the file had before it, where the
    // system allows that. Should a partial line remain at the end all the
    // same (the cut failed, or another writer left one), a line feed goes
    // first, so the line always starts a line of its own.
    [[nodiscard]] FileResult<void> append_line(std::string_view line);
    // Flushes what was written to the disk.
    [[nodiscard]] FileResult<void> sync();
    // Closes the file and reports what the system says about it.
    [[nodiscard]] FileResult<void> close();

    // The system's handle (a descriptor or a HANDLE), for the implementation.
    static constexpr std::intptr_t INVALID = -1;
    explicit File(std::intptr_t handle) : handle_(handle) {}

private:
    std::intptr_t handle_ = INVALID;
};

// Creates a new file for writing: an existing name (a link included) is
// refused with Exists, so nothing that holds the name is written through.
[[nodiscard]] FileResult<File> file_create_new(const std::string& path);
// Opens a file for appending, creating it when missing; never truncates.
// Only a regular file is opened (a folder is IsDirectory, a FIFO, a device
// or a socket NotRegular), and the open never blocks.
[[nodiscard]] FileResult<File> file_open_append(const std::string& path);
// The bytes of a regular file (a link is followed to its target). A folder
// is IsDirectory, anything else that is not a regular file NotRegular, found
// without blocking; a file longer than max_bytes is TooLarge, and nothing
// past the bound is read.
[[nodiscard]] FileResult<std::string> file_read_regular(const std::string& path, std::size_t max_bytes);
// Renames `from` over `to` in one step: `to` holds its old file or the new
// one, never neither. On an error both are left as they were.
[[nodiscard]] FileResult<void> file_replace(const std::string& from, const std::string& to);
// Removes the name; a link is removed, never what it points to.
[[nodiscard]] FileResult<void> file_remove(const std::string& path);
// Creates one folder, readable by its owner only; an existing name is Exists.
[[nodiscard]] FileResult<void> dir_create_private(const std::string& path);

// The value of an environment variable, none when it is unset. Windows keeps
// the values in UTF-16: they come back in UTF-8, a lone surrogate as its
// three bytes, so that a value that is no text fails utf8_is_valid as a
// POSIX value that is no UTF-8 does.
[[nodiscard]] std::optional<std::string> env_value(const std::string& name);

// Whether the system can give a new thread a stack of this many bytes, asked
// before the thread starts: its description of why not. Where the thread
// start itself refuses a stack it cannot give, every size passes here.
[[nodiscard]] std::expected<void, std::string> thread_stack_check(std::size_t bytes);

// The message of an error code in UTF-8. On Windows the run time's own
// message of a system error is in the ANSI code page: the system's message
// is asked for in UTF-16 instead.
[[nodiscard]] std::string error_code_message(const std::error_code& ec);

}  // namespace platform::native
