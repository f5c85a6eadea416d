// The sim's model of a page calling the page bridge: a test sends a request
// to the IPC origin or a web message as a page of its choosing would, and
// reads the answer, the scripts evaluated in the page (window().scripts) and
// the page scripts the web view runs before the page's own.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/bridge.h"
#include "platform/sim/sim.h"

namespace platform::sim {

// The sim serves the protocol transport on IPC_ORIGIN, with the product's
// (Windows) path separator and delimiter.
inline constexpr std::string_view SIM_PATH_SEPARATOR = "\\";
inline constexpr std::string_view SIM_PATH_DELIMITER = ";";

// What became of a request to the IPC origin.
struct IpcExchange {
    enum class State { Answered, Dropped, Pending } state = State::Pending;
    IpcHttpResponse response;  // State::Answered
};

// The page of the window sends the request; the answer once the program is
// idle again. None without such a window.
std::optional<IpcExchange> ipc_request(const std::string& label, IpcHttpRequest request,
                                       std::chrono::milliseconds timeout = 5s);
// The page posts a web message; the web view host passes `page` with it.
// False without such a window.
bool post_web_message(const std::string& label, const std::string& text, const std::string& page);

// The scripts the window's web view runs before any page script, in order.
std::optional<std::vector<std::string>> page_scripts(const std::string& label);
// The invoke key as the window's page holds it (in its call sender script).
std::optional<std::string> page_invoke_key(const std::string& label);

}  // namespace platform::sim
