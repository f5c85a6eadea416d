// The launch-at-login entry as an XDG autostart desktop entry (Linux desktops).
#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/xdg/autostart.h"
#include "platform/fs.h"

namespace platform {

namespace {

constexpr std::string_view ENTRY_GROUP = "[Desktop Entry]";
// A desktop entry is a few lines; anything longer is not ours to read.
constexpr std::size_t ENTRY_LIMIT = 64 * 1024;

bool needs_quotes(std::string_view arg) {
    if (arg.empty()) return true;
    return arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
}

// One Exec argument by the desktop-entry quoting rules.
std::string exec_argument(std::string_view arg, bool force_quotes) {
    std::string out;
    bool quote = force_quotes || needs_quotes(arg);
    if (quote) out += '"';
    for (char c : arg) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        if (c == '%') out += '%';  // field codes are not ours
        out += c;
    }
    if (quote) out += '"';
    return out;
}

// The string-value escapes of a desktop entry.
std::string escape_value(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

std::string os_error(std::string_view what, const std::string& path) {
    return fmt::format("{} {}: {}", what, path, std::strerror(errno));
}

std::string trim_ascii(std::string_view s) {
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

}  // namespace

std::string xdg_exec_line(const AutostartCommand& cmd) {
    std::string line = exec_argument(cmd.exe_path, true);
    for (const auto& a : cmd.args) line += " " + exec_argument(a, false);
    return escape_value(line);
}

XdgAutostart::XdgAutostart(std::string autostart_dir, AutostartCommand cmd)
    : dir_(std::move(autostart_dir)), cmd_(std::move(cmd)) {}

std::string XdgAutostart::entry_path() const { return path_join(dir_, cmd_.app_name + ".desktop"); }

Result<bool> XdgAutostart::is_enabled() const {
    const std::string path = entry_path();
    // Only a regular file (or a link to one) is an entry; a folder, a FIFO
    // or a device under the entry's name is none, and is never opened.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        return fail(os_error("cannot read", path));
    }
    if (!S_ISREG(st.st_mode)) return false;
    auto text = read_regular_file(path, ENTRY_LIMIT);
    if (!text) return fail(fmt::format("cannot read {}: {}", path, text.error().text));
    bool in_entry = false;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        std::string t = trim_ascii(line);
        if (t.empty() || t[0] == '#') continue;
        if (t[0] == '[') {
            in_entry = (t == ENTRY_GROUP);
            continue;
        }
        if (!in_entry) continue;
        auto eq = t.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trim_ascii(std::string_view(t).substr(0, eq));
        std::string value = trim_ascii(std::string_view(t).substr(eq + 1));
        if (key == "Hidden" && value == "true") return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
    }
    return true;
}

Status XdgAutostart::enable() const {
    if (auto r = create_dir_all(dir_); !r) return r;
    std::string content = fmt::format(
        "{}\nType=Application\nName={}\nExec={}\nX-GNOME-Autostart-enabled=true\n", ENTRY_GROUP,
        escape_value(cmd_.app_name), xdg_exec_line(cmd_));
    return replace_file(entry_path(), content);
}

Status XdgAutostart::disable() const {
    const std::string path = entry_path();
    if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) return fail(os_error("cannot remove", path));
    return ok();
}

}  // namespace platform
