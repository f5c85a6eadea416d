// A fixture that starts the program on the headless desktop and calls
// native commands as a window's page would: a JSON object of named
// arguments to the IPC origin, with that page's key and origin, and the
// answer read back as a JSON value.
#pragma once

#include <fmt/format.h>

#include <string>

#include "config/settings.h"
#include "platform/bridge.h"
#include "platform/sim/bridge_sim.h"
#include "page_request.h"
#include "program.h"

namespace quillo::testing {

struct PageAnswer {
    bool ok = false;
    platform::Json value;  // the result, or the failure
    bool operator==(const PageAnswer&) const = default;
};
inline void PrintTo(const PageAnswer& a, std::ostream* os) { *os << (a.ok ? "ok " : "error ") << a.value.dump(); }

inline PageAnswer ok(platform::Json value) { return {true, std::move(value)}; }
inline PageAnswer failed(std::string text) { return {false, platform::Json(std::move(text))}; }

class PageCalls : public Program {
protected:
    void SetUp() override { start(); }

    // Calls the command from the local page of the window with the arguments.
    static PageAnswer call(const std::string& label, std::string_view command,
                           const platform::Json& args = platform::Json::object()) {
        return call_raw(label, command, args.dump());
    }

    // Calls with a bytes payload and extra headers.
    static PageAnswer call_bytes(const std::string& label, std::string_view command, const std::vector<std::uint8_t>& body,
                                 platform::HeaderMap headers = {}) {
        headers.push_back({"Content-Type", "application/octet-stream"});
        return call_raw(label, command, std::string(body.begin(), body.end()), std::move(headers));
    }

    // A bytes answer is a binary value.
    static PageAnswer call_raw(const std::string& label, std::string_view command, const std::string& body,
                               platform::HeaderMap extra = {}) {
        using namespace platform::bridge;
        auto r = page_request(label, command, body, std::move(extra));
        auto e = sim::ipc_request(label, std::move(r));
        EXPECT_TRUE(e && e->state == sim::IpcExchange::State::Answered) << command;
        if (!e || e->state != sim::IpcExchange::State::Answered) return {false, "no answer"};
        auto header = platform::header_get(e->response.headers, RESPONSE_HEADER).value_or("");
        if (platform::header_get(e->response.headers, "Content-Type") == OCTET_STREAM)
            return {header == "ok", platform::Json::binary(e->response.body)};
        std::string text(e->response.body.begin(), e->response.body.end());
        auto value = platform::Json::parse(text, nullptr, false);
        return {header == "ok", value.is_discarded() ? platform::Json(text) : value};
    }

    // A command's argument fault texts.
    static std::string missing(std::string_view command, std::string_view key) {
        return fmt::format("command {} missing required key {}", command, key);
    }
    static std::string invalid(std::string_view command, std::string_view key, std::string_view reason) {
        return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
    }
};

}  // namespace quillo::testing
