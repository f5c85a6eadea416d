// Who the program is: identity, the declared window, capability references,
// origins, bundle icons and the update component's settings.
#pragma once

#include <string_view>

#include "platform/context.h"
#include "platform/error.h"

namespace config {

inline constexpr std::string_view PRODUCT_NAME = "Quillo";
inline constexpr std::string_view VERSION = "1.47.0";
inline constexpr std::string_view IDENTIFIER = "app.torvane.desktop";

// The declared window's page: the front end itself.
inline constexpr std::string_view MAIN_WINDOW_PAGE = "index.html";
inline constexpr std::string_view MAIN_WINDOW_TITLE = "Quillo";

inline constexpr std::string_view BUNDLE_ICONS[] = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
    "icons/icon.icns", "icons/icon.ico",    "icons/icon.png",
};

// The update component's settings entry.
inline constexpr std::string_view UPDATER_PLUGIN = "updater";
inline constexpr std::string_view UPDATER_ENDPOINTS_KEY = "endpoints";
inline constexpr std::string_view UPDATER_PUBKEY_KEY = "pubkey";

inline constexpr std::string_view BUILT_IN_URL_INVALID = "the built-in URL `{}` does not parse: {}";

// The declared window record "main".
platform::WindowDefinition main_window_definition();
// The "updater" settings: {"endpoints": [UPDATE_ENDPOINT], "pubkey": UPDATE_PUBLIC_KEY}.
nlohmann::ordered_json updater_settings();

}  // namespace config
