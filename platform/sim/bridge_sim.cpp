// The sim's page bridge: requests and web messages from a modelled page.
#include <memory>
#include <condition_variable>
#include <mutex>

#include "platform/sim/bridge_sim.h"
#include "platform/sim/world.h"

namespace platform::native {

// Gives the bridge the IPC origin it serves plus the Windows-style path separator and delimiter
// from the sim header, so path handling matches the product's platform and not the host's.
BridgePlatform bridge_platform() {
    return {std::string(bridge::IPC_ORIGIN), std::string(sim::SIM_PATH_SEPARATOR), std::string(sim::SIM_PATH_DELIMITER)};
}

}  // namespace platform::native

namespace platform::sim {

namespace {

using detail::world;
using Handle = std::shared_ptr<native::WindowHandle>;

// page_invoke_key finds the key by this exact text in a page script; the key is the single-quoted
// literal that follows it, so a script written with other spacing or double quotes yields no key.
constexpr std::string_view KEY_MARKER = "var key = '";

// Looks the window up under the world lock and returns a shared handle, so the caller can keep
// using it after the lock is released.
Handle find(const std::string& label) {
    std::lock_guard lock(world().mutex);
    return detail::find_window(label);
}

}  // namespace

std::optional<IpcExchange> ipc_request(const std::string& label, IpcHttpRequest request,
                                       std::chrono::milliseconds timeout) {
    // Shared between this thread and the answer callback, which may run later on another thread;
    // the shared_ptr keeps it alive even after this function has returned on timeout.
    struct Slot {
        std::mutex mutex;
        std::condition_variable answered;
        IpcExchange exchange;
    };
    auto slot = std::make_shared<Slot>();
    // The request is delivered on the UI thread; the result is empty if that thread could not run
    // it, and false when the window is missing, destroyed or has no IPC handler.
    auto sent = detail::on_ui_thread<bool>([label, request = std::move(request), slot]() mutable {
        Handle w = find(label);
        if (!w || w->destroyed || !w->callbacks.on_ipc_request) return false;
        w->callbacks.on_ipc_request(std::move(request), [slot](std::optional<IpcHttpResponse> response) {
            std::lock_guard lock(slot->mutex);
            // Only the first answer counts; a second call of the responder finds the state settled
            // and changes nothing.
            if (slot->exchange.state != IpcExchange::State::Pending) return;
            // An empty optional from the handler marks the request as dropped without a response.
            slot->exchange.state = response ? IpcExchange::State::Answered : IpcExchange::State::Dropped;
            if (response) slot->exchange.response = std::move(*response);
            slot->answered.notify_all();
        });
        return true;
    });
    if (!sent || !*sent) return std::nullopt;
    (void)wait_idle(timeout);
    {
        // A command that finishes on a worker thread answers later.
        std::unique_lock lock(slot->mutex);
        // If nothing answers within timeout, the exchange is returned at once, still Pending;
        // otherwise the program is let go idle once more so the answer's effects settle before the
        // final read.
        if (!slot->answered.wait_for(lock, timeout, [&] { return slot->exchange.state != IpcExchange::State::Pending; }))
            return slot->exchange;
    }
    (void)wait_idle(timeout);
    // Read under the slot lock again, since the second wait_idle ran without it.
    std::lock_guard lock(slot->mutex);
    return slot->exchange;
}

bool post_web_message(const std::string& label, const std::string& text, const std::string& page) {
    auto posted = detail::on_ui_thread<bool>([label, text, page] {
        Handle w = find(label);
        if (!w || w->destroyed || !w->callbacks.on_web_message) return false;
        w->callbacks.on_web_message(text, page);
        return true;
    });
    // Either an empty result or false from the lambda means nothing was posted.
    if (!posted || !*posted) return false;
    (void)wait_idle();
    return true;
}

// Returns a copy taken under the world lock; none when no window has this label.
std::optional<std::vector<std::string>> page_scripts(const std::string& label) {
    std::lock_guard lock(world().mutex);
    auto w = detail::find_window(label);
    if (!w) return std::nullopt;
    return w->callbacks.page_scripts;
}

std::optional<std::string> page_invoke_key(const std::string& label) {
    auto scripts = page_scripts(label);
    if (!scripts) return std::nullopt;
    for (const std::string& script : *scripts) {
        // Scripts are scanned in order and the first one holding a complete literal wins; a script
        // with the marker but no closing quote is skipped.
        auto at = script.find(KEY_MARKER);
        if (at == std::string::npos) continue;
        at += KEY_MARKER.size();
        auto end = script.find('\'', at);
        if (end == std::string::npos) continue;
        // Undo the literal's escapes ("\x3c" for "<" and the like).
        std::string key;
        for (std::size_t i = at; i < end; ++i) {
            // An escape is a backslash, 'x' and two hex digits, all before the closing quote: for
            // \x3c the test holds, stoi reads "3c" base 16 as 60, '<' is pushed, and i += 3 plus
            // the loop's ++i steps past all four characters. Any other backslash is copied as it
            // is.
            if (script[i] == '\\' && i + 3 < end && script[i + 1] == 'x') {
                key.push_back(char(std::stoi(script.substr(i + 2, 2), nullptr, 16)));
                i += 3;
            } else {
                key.push_back(script[i]);
            }
        }
        return key;
    }
    return std::nullopt;
}

}  // namespace platform::sim
