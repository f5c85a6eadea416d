// The settings rows of a new web view on the engine's settings interfaces.
// Rows 6 to 10 live on newer interfaces (3, 4, 5, 6 and 9), asked for with
// QueryInterface: a runtime that lacks one skips the row without error.
#include <fmt/format.h>

#include "platform/win32/webview2_view.h"

namespace platform::win32 {

namespace {

using namespace webview2;

// The format of the call name carried by a failed row's error: for the Script row, setting_name
// makes it "setting IsScriptEnabled".
constexpr std::string_view SETTING_CALL = "setting {}";
// The error text for the PreferredColorScheme row, which has no boolean setter on the settings
// interfaces.
constexpr std::string_view NO_COLOR_SCHEME = "this web view cannot set a preferred colour scheme";

// Sets one boolean on a newer settings interface reached from the base object: Interface is that
// interface's type, iid its identifier and put a pointer to its setter member. The result is the
// setter's HRESULT, or S_OK when the object does not offer the interface.
template <class Interface>
HRESULT on_newer(ICoreWebView2Settings* settings, const IID& iid, HRESULT (STDMETHODCALLTYPE Interface::*put)(BOOL),
                 BOOL value) {
    // query asks the settings object for iid; an empty result means this runtime's object lacks
    // that interface.
    auto newer = Com<ICoreWebView2Settings>::borrow(settings).query<Interface>(iid);
    if (!newer) return S_OK;  // an older runtime: the row is skipped
    // Calls the setter through the member pointer on the newer interface, for example
    // put_IsPinchZoomEnabled(value) for the PinchZoom row.
    return (newer.get()->*put)(value);
}

// The engine's property name for each row id, used only to label a failed row's error.
std::string_view setting_name(WebViewSettingId id) {
    switch (id) {
        case WebViewSettingId::StatusBar: return "IsStatusBarEnabled";
        case WebViewSettingId::DefaultContextMenus: return "AreDefaultContextMenusEnabled";
        case WebViewSettingId::ZoomControl: return "IsZoomControlEnabled";
        case WebViewSettingId::DevTools: return "AreDevToolsEnabled";
        case WebViewSettingId::Script: return "IsScriptEnabled";
        case WebViewSettingId::BrowserAcceleratorKeys: return "AreBrowserAcceleratorKeysEnabled";
        case WebViewSettingId::GeneralAutofill: return "IsGeneralAutofillEnabled";
        case WebViewSettingId::PinchZoom: return "IsPinchZoomEnabled";
        case WebViewSettingId::SwipeNavigation: return "IsSwipeNavigationEnabled";
        case WebViewSettingId::NonClientRegionSupport: return "IsNonClientRegionSupportEnabled";
        case WebViewSettingId::PreferredColorScheme: return "PreferredColorScheme";
    }
    return "";
}

// The first five rows call the base settings interface directly, so a failure there is a real
// failure; the next five go through on_newer, so an older runtime answers S_OK for them.
// PreferredColorScheme answers E_NOTIMPL, and an id outside the enumeration answers E_INVALIDARG.
HRESULT apply(ICoreWebView2Settings* s, WebViewSettingId id, BOOL v) {
    switch (id) {
        case WebViewSettingId::StatusBar: return s->put_IsStatusBarEnabled(v);
        case WebViewSettingId::DefaultContextMenus: return s->put_AreDefaultContextMenusEnabled(v);
        case WebViewSettingId::ZoomControl: return s->put_IsZoomControlEnabled(v);
        case WebViewSettingId::DevTools: return s->put_AreDevToolsEnabled(v);
        case WebViewSettingId::Script: return s->put_IsScriptEnabled(v);
        case WebViewSettingId::BrowserAcceleratorKeys:
            return on_newer(s, IID_ICoreWebView2Settings3, &ICoreWebView2Settings3::put_AreBrowserAcceleratorKeysEnabled,
                            v);
        case WebViewSettingId::GeneralAutofill:
            return on_newer(s, IID_ICoreWebView2Settings4, &ICoreWebView2Settings4::put_IsGeneralAutofillEnabled, v);
        case WebViewSettingId::PinchZoom:
            return on_newer(s, IID_ICoreWebView2Settings5, &ICoreWebView2Settings5::put_IsPinchZoomEnabled, v);
        case WebViewSettingId::SwipeNavigation:
            return on_newer(s, IID_ICoreWebView2Settings6, &ICoreWebView2Settings6::put_IsSwipeNavigationEnabled, v);
        case WebViewSettingId::NonClientRegionSupport:
            return on_newer(s, IID_ICoreWebView2Settings9, &ICoreWebView2Settings9::put_IsNonClientRegionSupportEnabled,
                            v);
        case WebViewSettingId::PreferredColorScheme: return E_NOTIMPL;
    }
    return E_INVALIDARG;
}

}  // namespace

// apply_web_view_settings is given one callback per row; the header's contract is that rows run in
// order and the first failing call is returned.
Status webview2_apply_settings(ICoreWebView2Settings* settings, const std::vector<WebViewSetting>& rows) {
    return apply_web_view_settings(rows, [settings](const WebViewSetting& row) -> Status {
        // Only a window that asks for a theme reaches this row.
        if (row.id == WebViewSettingId::PreferredColorScheme) return fail(std::string(NO_COLOR_SCHEME));
        // A row whose enabled is empty is applied as FALSE; a failed HRESULT becomes an error
        // named after the property, such as "setting IsZoomControlEnabled".
        return check(apply(settings, row.id, row.enabled.value_or(false) ? TRUE : FALSE),
                     fmt::format(fmt::runtime(SETTING_CALL), setting_name(row.id)));
    });
}

}  // namespace platform::win32
