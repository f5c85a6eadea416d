// The web view environment: the runtime test, the profile folder and the
// options each new web view is made with.
#include <algorithm>

#include <fmt/format.h>

#include "platform/core/web_view_build.h"

namespace platform {

Result<std::string> web_view_profile_folder(const AppHandle& app) { return app_data_dir(app); }

bool runtime_available(const AppHandle& app) {
    auto& obj = app.object();
    std::lock_guard lock(obj.mutex);
    return obj.web_view_runtime_available;
}

namespace detail {

void record_runtime_test(AppObject& app) {
    bool available = native::web_view_runtime_available();
    std::lock_guard lock(app.mutex);
    app.web_view_runtime_available = available;
}

Result<WebViewOptions> prepare_web_view(const AppHandle& app, const WindowDefinition& def) {
    // 1. The runtime.
    if (!runtime_available(app)) {
        // A dialog that cannot be shown changes nothing: the build fails anyway.
        (void)native::task_dialog_show(runtime_missing_dialog(app_context(app).runtime_download_page),
                                       task_dialog_link_clicked);
        return fail(fmt::format(fmt::runtime(RUNTIME_ERROR), RUNTIME_MISSING));
    }
    // 2. The user data folder; an unknown data folder leaves the engine's default.
    std::optional<std::string> folder = def.data_directory;
    if (!folder)
        if (auto profile = web_view_profile_folder(app)) folder = std::move(*profile);
    // 3. The browser arguments.
    WebViewOptions options;
    auto proxy = proxy_endpoint(def.proxy_url);
    if (!proxy) return std::unexpected(proxy.error());
    // 4. The environment of the folder: the first web view makes it, later
    // ones reuse it with the arguments and language it was made with.
    auto& obj = app.object();
    std::lock_guard lock(obj.mutex);
    auto& made = obj.web_view_environments;
    auto it = std::ranges::find(made, folder, &WebViewEnvironment::user_data_folder);
    if (it == made.end())
        it = made.insert(made.end(),
                         WebViewEnvironment{folder, browser_arguments(def.additional_browser_args, options.autoplay, *proxy),
                                            interface_language(native::user_interface_locale()), options.autoplay,
                                            *proxy});
    options.environment = *it;
    // 5. The settings, 6. the file-drop rule.
    options.settings = web_view_settings(def);
    options.drop_events = def.drag_drop_enabled;
    return options;
}

}  // namespace detail
}  // namespace platform
