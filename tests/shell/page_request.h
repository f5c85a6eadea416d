// A request to the IPC origin as the local page of a window sends it: the
// command in the path, the page's key and origin, and the body with its
// content type; extra headers replace same-named ones.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "config/settings.h"
#include "platform/bridge.h"
#include "platform/sim/bridge_sim.h"

namespace quillo::testing {

inline platform::IpcHttpRequest page_request(const std::string& label, std::string_view command,
                                             const std::string& body, platform::HeaderMap extra = {}) {
    using namespace platform::bridge;
    platform::IpcHttpRequest r;
    r.method = "POST";
    std::string path;
    for (char c : command) path += c == '|' ? std::string("%7C") : c == ':' ? std::string("%3A") : std::string(1, c);
    r.url = fmt::format("{}/{}", IPC_ORIGIN, path);
    r.headers = {{"Content-Type", "application/json"},
                 {std::string(CALLBACK_HEADER), "1"},
                 {std::string(ERROR_HEADER), "2"},
                 {std::string(KEY_HEADER), platform::sim::page_invoke_key(label).value_or("")},
                 {"Origin", platform::url_parse(config::FRONTEND_ORIGIN)->origin()}};
    for (auto& header : extra) {
        std::erase_if(r.headers, [&](const auto& h) { return h.name == header.name; });
        r.headers.push_back(std::move(header));
    }
    r.body.assign(body.begin(), body.end());
    return r;
}

}  // namespace quillo::testing
