// The settings given to each new web view, in the order they are applied.
#include "platform/web_view.h"

namespace platform {

std::vector<WebViewSetting> web_view_settings(const WindowDefinition& def) {
    using Id = WebViewSettingId;
    return {
        {Id::StatusBar, false},
        {Id::DefaultContextMenus, true},
        {Id::ZoomControl, def.zoom_hotkeys_enabled},
        {Id::DevTools, def.devtools.value_or(false)},
        {Id::Script, !def.javascript_disabled},
        // Only switched off on request, which no builder call makes.
        {Id::BrowserAcceleratorKeys, std::nullopt, std::nullopt, true},
        {Id::GeneralAutofill, def.general_autofill_enabled, std::nullopt, true},
        {Id::PinchZoom, def.zoom_hotkeys_enabled, std::nullopt, true},
        {Id::SwipeNavigation, false, std::nullopt, true},
        {Id::NonClientRegionSupport, true, std::nullopt, true},
        {Id::PreferredColorScheme, std::nullopt, def.theme},
    };
}

Status apply_web_view_settings(const std::vector<WebViewSetting>& settings,
                               const std::function<Status(const WebViewSetting&)>& apply) {
    for (const auto& setting : settings) {
        if (!setting.enabled && !setting.theme) continue;
        if (auto st = apply(setting); !st) return st;
    }
    return ok();
}

}  // namespace platform
