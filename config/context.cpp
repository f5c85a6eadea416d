// build_context: the Context from built-in data, in a fixed order.
#include <mutex>

#include <fmt/format.h>

#include "config/app_config.h"
#include "config/context.h"
#include "config/permissions.h"
#include "config/settings.h"
#include "platform/app.h"
#include "platform/commands.h"
#include "platform/semver.h"
#include "platform/url.h"

namespace config {

namespace {

// Templates for ContextBuildError messages, each filled through fmt::runtime where it is used.
constexpr std::string_view VERSION_INVALID = "the built-in version `{}` does not parse: {}";
constexpr std::string_view AUTHORITY_FAILED = "the command authority cannot be built: {}";

// Guards context_hook, which set_context_hook can change from a test thread while build_context
// reads it on the context-creation thread.
std::mutex hook_mutex;
std::function<void(platform::Context&)> context_hook;

// Parses a built-in URL, or throws ContextBuildError naming the text and the parser's reason.
platform::Url parse_built_in_url(std::string_view text) {
    auto url = platform::url_parse(text);
    if (!url) throw ContextBuildError(fmt::format(fmt::runtime(BUILT_IN_URL_INVALID), text, url.error().text));
    return *url;
}

}  // namespace

// Every step fills a local Context, and the slot is assigned only at the end, so a
// ContextBuildError from any step leaves the slot as it was.
void build_context(std::optional<platform::Context>& slot, platform::AssetTable assets) {
    platform::Context ctx;
    auto& cfg = ctx.config;
    // 1. Identity.
    cfg.product_name = std::string(PRODUCT_NAME);
    cfg.version = std::string(VERSION);
    cfg.identifier = std::string(IDENTIFIER);
    // 2. The declared window.
    cfg.windows = {main_window_definition()};
    // 3. Capability references.
    cfg.capabilities = {std::string(DEFAULT_CAPABILITY), std::string(CAPTURE_CAPABILITY)};
    // 4. Development and front-end URLs.
    cfg.dev_url = parse_built_in_url(DEV_ORIGIN);
    // Both URLs must be set before the authority is built, because the capture capability derives
    // its remote URL patterns from them.
    cfg.frontend_url = parse_built_in_url(FRONTEND_ORIGIN);
    // 5. Bundle icons (the other systems' bundle settings keep their defaults).
    cfg.bundle_icons.assign(std::begin(BUNDLE_ICONS), std::end(BUNDLE_ICONS));
    // 6. Plug-in settings.
    cfg.plugins = nlohmann::ordered_json::object();
    cfg.plugins[std::string(UPDATER_PLUGIN)] = updater_settings();
    // 7. The asset table.
    ctx.assets = std::move(assets);
    // 8. The default window icon, from the program's resources.
    platform::program_resources_install(program_resources());
    ctx.default_window_icon = platform::load_default_window_icon();
    // 9. Package information.
    ctx.package_info.name = std::string(PACKAGE_NAME);
    // The same VERSION text as cfg.version, parsed into a version value; a text that does not
    // parse throws.
    auto version = platform::version_parse(VERSION);
    if (!version) throw ContextBuildError(fmt::format(fmt::runtime(VERSION_INVALID), VERSION, version.error().text));
    ctx.package_info.version = *version;
    ctx.package_info.authors = std::string(PACKAGE_AUTHORS);
    ctx.package_info.description = std::string(PACKAGE_DESCRIPTION);
    ctx.package_info.package_name = std::string(PACKAGE_ID);
    // 10-12. Manifests, grants and the command authority.
    auto authority = build_command_authority(cfg);
    if (!authority) throw ContextBuildError(fmt::format(fmt::runtime(AUTHORITY_FAILED), authority.error().text));
    ctx.authority = *authority;
    ctx.runtime_download_page = std::string(RUNTIME_DOWNLOAD_PAGE);
    ctx.plugin_page_scripts = platform::commands::page_scripts();
    // 13. Assembled.
    {
        std::lock_guard lock(hook_mutex);
        // The hook sees, and may change, the finished context before it moves into the slot, and
        // the lock is held throughout the call.
        if (context_hook) context_hook(ctx);
    }
    slot = std::move(ctx);
}

// build_context either throws or fills the slot, so the slot is always set when it is dereferenced
// here.
platform::Context run_build_context(platform::AssetTable assets) {
    std::optional<platform::Context> slot;
    build_context(slot, std::move(assets));
    return std::move(*slot);
}

namespace testing {
// Replaced under the same lock that build_context reads it under; an empty function tests false
// there, so no hook runs.
void set_context_hook(std::function<void(platform::Context&)> hook) {
    std::lock_guard lock(hook_mutex);
    context_hook = std::move(hook);
}
}  // namespace testing

}  // namespace config
