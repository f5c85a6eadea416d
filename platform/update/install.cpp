// The installer step: package formats, the temporary files, the zip archive,
// the installer command lines and the start of the installer.
#include <zip.h>

#include <fmt/format.h>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/fs.h"
#include "platform/native_file.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/update/signature.h"
#include "platform/updater.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Fields: product, version, then random_suffix.
constexpr std::string_view TEMP_FOLDER_TEMPLATE = "{}-{}-updater-{}";
constexpr std::string_view INSTALLER_FILE_TEMPLATE = "{}-{}-installer.{}";
constexpr std::string_view OS_ERROR_TEMPLATE = "{} (os error {})";
// Appended to the SYSTEMROOT value by msiexec_program.
constexpr std::string_view MSIEXEC_PATH = "\\System32\\msiexec.exe";
constexpr std::string_view MSIEXEC_NAME = "msiexec.exe";
constexpr std::string_view RANDOM_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Six picks from 62 characters give each temporary folder a distinct-looking name.
constexpr std::size_t RANDOM_LENGTH = 6;

// Both overloads produce the form "message (os error N)".
Error os_error(const std::error_code& ec) {
    return Error{fmt::format(fmt::runtime(OS_ERROR_TEMPLATE), native::error_code_message(ec), ec.value())};
}
Error os_error(const native::FileError& e) {
    return Error{fmt::format(fmt::runtime(OS_ERROR_TEMPLATE), e.message, e.code)};
}

// randombytes_uniform draws an index without modulo bias; sodium_init must have run, which
// update_install does first.
std::string random_suffix() {
    std::string s;
    for (std::size_t i = 0; i < RANDOM_LENGTH; ++i)
        s += RANDOM_ALPHABET[randombytes_uniform(static_cast<std::uint32_t>(RANDOM_ALPHABET.size()))];
    return s;
}

Result<fs::path> make_temp_folder(const std::string& product, const std::string& version) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) return std::unexpected(os_error(ec));
    // Only a name that already exists is retried, with a new suffix, for at most 17 attempts in
    // all; any other error fails at once.
    for (int attempt = 0;; ++attempt) {
        fs::path dir = base / fs_path(fmt::format(fmt::runtime(TEMP_FOLDER_TEMPLATE), product, version, random_suffix()));
        auto made = native::dir_create_private(path_text(dir));
        if (made) return dir;
        if (made.error().kind != native::FileErrorKind::Exists || attempt >= 16)
            return std::unexpected(os_error(made.error()));
    }
}

// Creates a new file (never one that exists, never through a link) and
// writes every byte to it.
Status write_new_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    auto file = native::file_create_new(path_text(path));
    if (!file) return std::unexpected(os_error(file.error()));
    auto written = file->write({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (!written) return std::unexpected(os_error(written.error()));
    // A failed close is reported as a failure just as a failed write is.
    if (auto closed = file->close(); !closed) return std::unexpected(os_error(closed.error()));
    return ok();
}

// An entry name stays inside the folder: relative, no drive letter, no ".."
// component (with either slash as separator, as the installers' system reads
// them).
bool entry_name_is_safe(std::string_view name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    // This rejects a drive-letter prefix such as "C:x".
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    std::size_t start = 0;
    // The condition start <= size also examines the final component. The loop ends once start
    // passes the end. "a/../b" fails on its second component, while "a/..b" passes.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

Error zip_error_of(zip_error_t* err) {
    // The text is copied out before zip_error_fini releases the error.
    std::string text = zip_error_strerror(err);
    zip_error_fini(err);
    return Error{std::move(text)};
}

Status extract_zip(std::span<const std::uint8_t> bytes, const fs::path& folder) {
    zip_error_t err;
    zip_error_init(&err);
    // With flag 0 the source does not free the bytes, so they must outlive the archive, which they
    // do because the archive is discarded within this function.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    if (!src) return std::unexpected(zip_error_of(&err));
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!za) {
        // When the open fails, the source still belongs to this function and must be freed here.
        zip_source_free(src);
        return std::unexpected(zip_error_of(&err));
    }
    zip_error_fini(&err);
    // zip_discard closes the read-only archive without writing anything.
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(za, zip_discard);
    zip_int64_t count = zip_get_num_entries(za, 0);

    // Every name is checked before anything is written.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!name) return fail(zip_strerror(za));
        if (!entry_name_is_safe(name)) return fail(fmt::format(fmt::runtime(ERR_UNSAFE_ENTRY), name));
    }
    std::vector<std::uint8_t> buffer;
    for (zip_int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        std::string name = zip_get_name(za, index, ZIP_FL_ENC_GUESS);
        // Backslashes become forward slashes so that fs_path splits the name into folders.
        std::replace(name.begin(), name.end(), '\\', '/');
        fs::path target = folder / fs_path(name);
        std::error_code ec;
        // A name ending in '/' is a directory entry; it is created and nothing is written.
        if (name.ends_with('/')) {
            fs::create_directories(target, ec);
            if (ec) return std::unexpected(os_error(ec));
            continue;
        }
        // The parent folders are created as well, since an archive need not list a directory entry
        // before its files.
        fs::create_directories(target.parent_path(), ec);
        if (ec) return std::unexpected(os_error(ec));
        zip_stat_t st;
        if (zip_stat_index(za, index, 0, &st) != 0) return fail(zip_strerror(za));
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(za, index, 0), zip_fclose);
        if (!file) return fail(zip_strerror(za));
        buffer.clear();
        std::uint8_t chunk[64 * 1024];
        for (;;) {
            zip_int64_t n = zip_fread(file.get(), chunk, sizeof chunk);
            if (n < 0) return fail(zip_file_strerror(file.get()));
            if (n == 0) break;
            // The whole entry is buffered and then written by write_new_file, which refuses an
            // existing file, so a duplicate entry name fails the extraction.
            buffer.insert(buffer.end(), chunk, chunk + n);
        }
        if (auto w = write_new_file(target, buffer); !w) return w;
    }
    return ok();
}

struct Installer {
    fs::path path;
    PackageFormat kind;
};

// The first top-level file of the folder, in listing order, whose
// extension is exactly "exe" or "msi".
Result<Installer> find_installer(const fs::path& folder) {
    std::error_code ec;
    // The error code ends the loop; it is reported after the loop.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        auto ext = path_text(it->path().extension());
        // The extension includes the dot and is compared case-sensitively, so "SETUP.EXE" does not
        // match.
        if (ext == ".exe") return Installer{it->path(), PackageFormat::Nsis};
        if (ext == ".msi") return Installer{it->path(), PackageFormat::Msi};
    }
    if (ec) return std::unexpected(os_error(ec));
    return fail(std::string(ERR_NOT_IN_ARCHIVE));
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

}  // namespace

// Recognises the package from its leading bytes: the zip "PK" signatures, the "MZ" executable
// header, or the compound-file header. Any other input fails.
Result<PackageFormat> package_format(std::span<const std::uint8_t> b) {
    auto starts = [&](std::initializer_list<std::uint8_t> prefix) {
        return b.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin());
    };
    if (starts({0x50, 0x4B, 0x03, 0x04}) || starts({0x50, 0x4B, 0x05, 0x06}) || starts({0x50, 0x4B, 0x07, 0x08}) ||
        starts({0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04}))
        return PackageFormat::Zip;
    if (starts({'M', 'Z'})) return PackageFormat::Nsis;
    if (starts({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return PackageFormat::Msi;
    return fail(std::string(ERR_BINARY_FORMAT));
}

// Examples: "x" is returned unchanged, "" gives four quotes, "a b" gives ""a b"", "-k=a b" gives
// -k=""a b"", and each quote inside the argument becomes four quotes. The result sits inside the
// LAUNCHAPPARGS quotes built by msi_arguments.
std::string quote_for_msi_property(std::string_view arg) {
    if (arg.empty()) return "\"\"\"\"";
    if (arg.find_first_of(" \"") == std::string_view::npos) return std::string(arg);
    std::string text;
    for (char c : arg) {
        if (c == '"') text += "\"\"\"\"";
        else text += c;
    }
    if (text.starts_with('-')) {
        if (auto eq = text.find('='); eq != std::string::npos)
            return text.substr(0, eq) + "=\"\"" + text.substr(eq + 1) + "\"\"";
    }
    return "\"\"" + text + "\"\"";
}

std::string quote_for_nsis_arg(std::string_view arg) {
    // The argument is wrapped in quotes when it is empty or holds a space, a tab or '/'; a quote
    // alone does not trigger the wrapping.
    bool quote = arg.empty() || arg.find_first_of(" \t/") != std::string_view::npos;
    std::string out = quote ? "\"" : "";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
        } else {
            // Backslashes before a quote are doubled and one more is added, so a\"b becomes
            // a\\\"b.
            if (c == '"') out.append(backslashes + 1, '\\');
            backslashes = 0;
        }
        out += c;
    }
    if (quote) {
        out.append(backslashes, '\\');
        out += '"';
    }
    return out;
}

std::vector<std::string> msi_arguments(const std::string& package_path, const InstallSettings& install) {
    // The list is indexed by the numeric value of install.mode, so its order pairs with that
    // enum's order.
    static constexpr std::string_view switches[] = {"/qb+", "/quiet", "/passive"};
    std::vector<std::string> args = {"/i", "\"" + package_path + "\"",
                                     std::string(switches[static_cast<int>(install.mode)]), "/promptrestart"};
    args.insert(args.end(), install.installer_args.begin(), install.installer_args.end());
    args.emplace_back("AUTOLAUNCHAPP=True");
    std::vector<std::string> quoted;
    for (const auto& a : install.relaunch_args) quoted.push_back(quote_for_msi_property(a));
    // All relaunch arguments are joined by spaces into one quoted property value.
    args.push_back("LAUNCHAPPARGS=\"" + join(quoted, " ") + "\"");
    return args;
}

std::vector<std::string> nsis_arguments(const InstallSettings& install) {
    std::vector<std::string> args;
    // Quiet adds /S /R and Passive adds /P /R; any other mode adds neither. The relaunch arguments
    // follow /ARGS, and installer_args come last.
    if (install.mode == InstallMode::Quiet) args = {"/S", "/R"};
    if (install.mode == InstallMode::Passive) args = {"/P", "/R"};
    args.emplace_back("/UPDATE");
    args.emplace_back("/ARGS");
    for (const auto& a : install.relaunch_args) args.push_back(quote_for_nsis_arg(a));
    args.insert(args.end(), install.installer_args.begin(), install.installer_args.end());
    return args;
}

std::string msiexec_program() {
    const auto root = native::env_value("SYSTEMROOT");
    // When SYSTEMROOT is unset or not valid UTF-8, the bare program name is used.
    if (!root || !utf8_is_valid(*root)) return std::string(MSIEXEC_NAME);
    return *root + std::string(MSIEXEC_PATH);
}

// The steps run in order: platform check, format check, libsodium start-up (needed for the random
// folder name), temporary folder, then unpacking or writing the installer, argument building,
// before_exit, and starting the installer. Every return carries an error, and the success path
// ends the process with code 0.
Status update_install(const UpdateRelease& release, std::span<const std::uint8_t> package) {
    if (auto supported = native::installer_supported(); !supported) return supported;
    auto format = package_format(package);
    if (!format) return std::unexpected(format.error());
    if (sodium_init() < 0) return fail(std::string(ERR_BINARY_FORMAT));
    auto folder = make_temp_folder(release.product_name, release.version_text);
    if (!folder) return std::unexpected(folder.error());

    Installer installer;
    if (*format == PackageFormat::Zip) {
        if (auto extracted = extract_zip(package, *folder); !extracted) return extracted;
        auto found = find_installer(*folder);
        if (!found) return std::unexpected(found.error());
        installer = std::move(*found);
    } else {
        // For product "App" and version "1.2.0" the file is "App-1.2.0-installer.msi" or
        // "App-1.2.0-installer.exe".
        std::string ext = *format == PackageFormat::Msi ? "msi" : "exe";
        installer = {*folder / fs_path(fmt::format(fmt::runtime(INSTALLER_FILE_TEMPLATE), release.product_name,
                                                   release.version_text, ext)),
                     *format};
        if (auto written = write_new_file(installer.path, package); !written) return written;
    }

    bool msi = installer.kind == PackageFormat::Msi;
    auto args = msi ? msi_arguments(path_text(installer.path), release.install) : nsis_arguments(release.install);
    // before_exit runs only after every file is in place and the arguments are built, just before
    // the installer starts.
    if (release.install.before_exit) release.install.before_exit();
    // An msi package is run through msiexec with the package path among the arguments, while an
    // exe runs itself.
    std::string program = msi ? msiexec_program() : path_text(installer.path);
    native::installer_start(program, join(args, " "));
    process_exit(0);
}

}  // namespace platform
