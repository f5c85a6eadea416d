// The permission manifests of every command group and the capabilities of
// the two windows, made into the CommandAuthority at start.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/acl.h"
#include "platform/app.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/url.h"

namespace config {

// The app group's command that reports the framework layer's version.
inline constexpr std::string_view FRAMEWORK_VERSION_COMMAND = platform::FRAMEWORK_VERSION_COMMAND;

// The opener's one permission outside the naming rule: no command, only an
// allow scope of URL patterns.
inline constexpr std::string_view OPENER_DEFAULT_URLS = "allow-default-urls";
inline constexpr std::string_view OPENER_SCOPE_KEY = "url";
inline constexpr std::string_view OPENER_DEFAULT_URL_PATTERNS[] = {"mailto:*", "tel:*", "http://*", "https://*"};

// The capabilities, their windows, and the pattern of a remote origin.
inline constexpr std::string_view DEFAULT_CAPABILITY = "default";
inline constexpr std::string_view CAPTURE_CAPABILITY = "capture";
inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
inline constexpr std::string_view CAPTURE_WINDOW_LABEL = "capture";
inline constexpr std::string_view CORE_DEFAULT_SET = "core:default";
inline constexpr std::string_view CAPTURE_PERMISSION = "core:window:allow-hide";
inline constexpr std::string_view ACCOUNT_SCHEME_PREFIX = "https://";
inline constexpr std::string_view ANY_PATH_SUFFIX = "/*";
inline constexpr std::string_view UNKNOWN_CAPABILITY_MESSAGE = "unknown capability {}";

// A command group as written: its commands, the commands whose allow
// permissions make its default set (in the set's order), and further
// references that follow them in the set.
struct CommandGroup {
    std::string_view key;
    std::span<const std::string_view> commands;
    std::span<const std::string_view> default_commands;
    std::span<const std::string_view> default_references;
};

// The fifteen groups, in the order of their keys.
std::span<const CommandGroup> command_groups();

// The manifest table made from the groups by the naming rule, with the
// opener's scoped permission.
platform::Result<platform::ManifestTable> build_manifests();

// The remote URL pattern texts of "capture", in order: the front end's
// origin, the account host over https and the development URL's origin, each
// followed by "/*".
std::vector<std::string> capture_remote_patterns(const platform::Url& frontend, std::string_view account_host,
                                                 const platform::Url& dev);

// The capabilities named by the configuration, in its order. The remote URL
// patterns of "capture" come from the configured front end, the account host
// and the development URL.
platform::Result<std::vector<platform::Capability>> build_capabilities(const platform::AppConfiguration& cfg);

// Builds the manifest table and the grant table resolved from the
// configuration's capability references. A failure is fatal at start.
platform::Result<std::shared_ptr<const platform::CommandAuthority>> build_command_authority(
    const platform::AppConfiguration& cfg);

}  // namespace config
