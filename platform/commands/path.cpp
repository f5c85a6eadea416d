// The path group: the application's base folders by kind, and pure path
// operations with the platform's separator rules.
#include <fmt/format.h>

#include <array>
#include <filesystem>

#include "platform/commands/groups.h"
#include "platform/commands/path_ops.h"
#include "platform/fs.h"
#include "platform/native_file.h"
#include "platform/native.h"

namespace platform::commands {

namespace {

constexpr std::string_view FOLDER_UNAVAILABLE = "the folder kind {} is not available on this platform";
constexpr std::string_view UNKNOWN_FOLDER_KIND = "unknown folder kind {}";

paths::Style style() {
    // Picks the separator rules from the platform's path separator: a backslash gives Windows
    // rules and any other separator gives Posix rules.
    return native::bridge_platform().path_separator == "\\" ? paths::Style::Windows : paths::Style::Posix;
}

// Where a kind's folder comes from: a user folder named by the kind, one of the two base folders,
// a folder of this application, or nothing on this platform.
enum class Base { User, Roaming, Local, App, None };
struct FolderKind {
    std::uint32_t id;
    Base base;
    std::string_view below;  // a user folder's kind, or the part below the application's folder
};
// The kinds by number, as the page-side reference lists them.
constexpr std::array<FolderKind, 23> KINDS{{
    {1, Base::User, "music"},      {2, Base::User, "cache"},      {3, Base::Roaming, ""},
    {4, Base::Roaming, ""},        {5, Base::Local, ""},          {6, Base::User, "documents"},
    {7, Base::User, "downloads"},  {8, Base::User, "pictures"},   {9, Base::User, "public"},
    {10, Base::User, "videos"},    {11, Base::App, "resource"},   {12, Base::User, "temp"},
    {13, Base::App, "config"},     {14, Base::App, "data"},       {15, Base::App, "local"},
    {16, Base::App, "cache"},      {17, Base::App, "log"},        {18, Base::User, "desktop"},
    {19, Base::None, ""},          {20, Base::User, "fonts"},     {21, Base::User, "home"},
    {22, Base::None, ""},          {23, Base::User, "templates"},
}};

// Application folders are the chosen base folder with the configured identifier appended. For
// example, "cache" gives the user's cache folder followed by the identifier. Any other name,
// "resource" included, falls through to the folder that holds the running executable.
Result<std::string> app_folder(const AppHandle& app, std::string_view which) {
    const std::string& id = app_context(app).config.identifier;
    // Passes a failed base straight through, so the caller sees the native error rather than a
    // joined path.
    auto under = [&](Result<std::string> base) -> Result<std::string> {
        if (!base) return base;
        return paths::join(style(), {*base, id});
    };
    if (which == "config") return under(native::user_config_base());
    if (which == "data") return under(native::user_config_base());
    if (which == "local") return under(native::user_data_base());
    if (which == "cache") return under(native::user_folder("cache"));
    // The log folder is one level below the local application folder: the local data base, then
    // the identifier, then "logs".
    if (which == "log") {
        auto local = under(native::user_data_base());
        if (!local) return local;
        return paths::join(style(), {*local, "logs"});
    }
    auto exe = native::current_exe();
    if (!exe) return exe;
    return paths::dirname(style(), *exe);
}

// Scans KINDS for the number. Base::None and numbers not in the table both fail, with different
// messages; for example, 19 is reported as unavailable, while 0 or 24 is reported as unknown.
Result<std::string> folder_of(const AppHandle& app, std::uint32_t id) {
    for (const FolderKind& kind : KINDS) {
        if (kind.id != id) continue;
        switch (kind.base) {
            case Base::User: return native::user_folder(kind.below);
            case Base::Roaming: return native::user_config_base();
            case Base::Local: return native::user_data_base();
            case Base::App: return app_folder(app, kind.below);
            case Base::None: return fail(fmt::format(fmt::runtime(FOLDER_UNAVAILABLE), id));
        }
    }
    return fail(fmt::format(fmt::runtime(UNKNOWN_FOLDER_KIND), id));
}

// The argument must be present and be an array. A single non-string element rejects the whole list
// with the same message, while an empty array gives an empty list.
Result<std::vector<std::string>> string_list_arg(const CommandCall& call, std::string_view key) {
    auto value = required_arg(call, key);
    if (!value) return std::unexpected(value.error());
    if (!value->is_array()) return std::unexpected(invalid_arg(call, key, "invalid type, expected a sequence of strings"));
    std::vector<std::string> out;
    for (const Json& item : *value) {
        if (!item.is_string()) return std::unexpected(invalid_arg(call, key, "invalid type, expected a sequence of strings"));
        out.push_back(item.get<std::string>());
    }
    return out;
}

void answer_text(CommandCall& call, const Result<std::string>& text) {
    if (!text) return answer_error(call, text.error());
    answer_value(call, *text);
}

// Answers with the operation applied to the "path" argument: its value, or
// its failure.
template <class Op>
void on_path(CommandCall& call, Op op) {
    auto path = string_arg(call, "path");
    if (!path) return answer_error(call, path.error());
    auto out = op(*path);
    // Operations that return a Result are answered with their value or their error. Operations
    // that return a plain value are answered with it directly.
    if constexpr (requires { out.error(); }) answer_text(call, out);
    else answer_value(call, out);
}

}  // namespace

void path_resolve_directory(CommandCall& call) {
    auto kind = u32_arg(call, "directory");
    if (!kind) return answer_error(call, kind.error());
    auto below = optional_string_arg(call, "path");
    if (!below) return answer_error(call, below.error());
    auto folder = folder_of(call.app, *kind);
    // A failed lookup is answered as an error. An absent, null or empty "path" is answered with
    // the bare folder, so nothing is joined onto it.
    if (!folder || !*below || (*below)->empty()) return answer_text(call, folder);
    answer_value(call, paths::join(style(), {*folder, **below}));
}

void path_resolve(CommandCall& call) {
    auto parts = string_list_arg(call, "paths");
    if (!parts) return answer_error(call, parts.error());
    // The error_code overload keeps a missing or unreadable working folder from throwing, so the
    // failure is sent back as an answer.
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (ec) return answer_error(call, Error{native::error_code_message(ec)});
    // Relative parts are resolved against the process's current folder, not against any
    // application folder.
    answer_value(call, paths::resolve(style(), path_text(cwd), *parts));
}

void path_join(CommandCall& call) {
    auto parts = string_list_arg(call, "paths");
    if (!parts) return answer_error(call, parts.error());
    answer_value(call, paths::join(style(), *parts));
}

void path_normalize(CommandCall& call) {
    on_path(call, [](const std::string& p) { return paths::normalize(style(), p); });
}
void path_is_absolute(CommandCall& call) {
    on_path(call, [](const std::string& p) { return paths::is_absolute(style(), p); });
}
void path_dirname(CommandCall& call) {
    on_path(call, [](const std::string& p) { return paths::dirname(style(), p); });
}
void path_extname(CommandCall& call) {
    on_path(call, [](const std::string& p) { return paths::extname(style(), p); });
}
void path_basename(CommandCall& call) {
    on_path(call, [&call](const std::string& p) -> Result<std::string> {
        // "ext" is read only after "path" has been read, so a bad "path" is reported first. An
        // absent or null "ext" passes no extension to basename.
        auto ext = optional_string_arg(call, "ext");
        if (!ext) return std::unexpected(ext.error());
        return paths::basename(style(), p, *ext ? std::optional<std::string_view>(**ext) : std::nullopt);
    });
}

}  // namespace platform::commands
