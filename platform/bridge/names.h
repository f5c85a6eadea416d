// The page bridge's own names, chosen once: the page globals, the private
// origins, the header and field names and the channel fetch command. The
// injected page scripts and the native side both take them from here;
// docs/page-bridge.md describes them for the web application's developers.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform::bridge {

// Page globals.
inline constexpr std::string_view DESKTOP_FLAG = "__DESKTOP_SHELL__";
inline constexpr std::string_view BRIDGE_GLOBAL = "__SHELL_BRIDGE__";
inline constexpr std::string_view PATTERN_MEMBER = "__SHELL_PATTERN__";
inline constexpr std::string_view EVENT_PLUGIN_GLOBAL = "__SHELL_EVENT_PLUGIN__";
// The method an object offers to choose its own form in a call's payload.
inline constexpr std::string_view TO_IPC_METHOD = "__toShellIpc__";

// The private origins: the protocol transport and the page assets, each a
// protocol name under the loopback top-level domain. A backend that cannot
// intercept http serves the transport on a scheme of its own instead
// (native::bridge_platform).
inline constexpr std::string_view IPC_ORIGIN = "http://ipc.localhost";
inline constexpr std::string_view ASSET_ORIGIN = "http://asset.localhost";

// Headers of a call over the protocol transport and of its answer.
inline constexpr std::string_view CALLBACK_HEADER = "Shell-Callback";
inline constexpr std::string_view ERROR_HEADER = "Shell-Error";
inline constexpr std::string_view KEY_HEADER = "Shell-Invoke-Key";
inline constexpr std::string_view RESPONSE_HEADER = "Shell-Response";
inline constexpr std::string_view CHANNEL_ID_HEADER = "Shell-Channel-Id";

// The key's member of a web message.
inline constexpr std::string_view KEY_FIELD = "__SHELL_INVOKE_KEY__";

// The command that fetches a large value parked for a page.
inline constexpr std::string_view CHANNEL_FETCH_COMMAND = "plugin:__shell_channel__|fetch";

// The page's event listener table and delivery function.
inline constexpr std::string_view LISTENERS_OBJECT = "__internal_unstable_listeners_object_id__";
inline constexpr std::string_view LISTENERS_FUNCTION = "__internal_unstable_listeners_function_id__";

// A command argument that names a page callback as a channel.
inline constexpr std::string_view CHANNEL_PREFIX = "__CHANNEL__:";

// Answer values of RESPONSE_HEADER.
inline constexpr std::string_view RESPONSE_OK = "ok";
inline constexpr std::string_view RESPONSE_ERROR = "error";

// The largest call a page may make: a request body or a web message's
// text, in bytes. Reading stops past it, before anything is kept or parsed.
inline constexpr std::size_t MAX_CALL_BYTES = 16 * 1024 * 1024;
inline constexpr std::string_view CALL_TOO_LARGE = "the call exceeds the size limit of {} bytes";

}  // namespace platform::bridge
