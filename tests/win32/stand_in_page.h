// What the backend's web-view checks against the stand-in engine share
// (tests/win32/engine, loaded from the check's own folder): turning this
// thread's message loop until the stand-in's log shows a state, and a web
// view made by the backend with callbacks that record what reaches them.
// The checks run on one thread, which is the loop's and the engine's.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/native.h"
#include "platform/win32/webview2_view.h"
#include "platform/win32/win32_backend.h"
#include "tests/win32/engine/stand_in_control.h"

namespace stand_in_page {

// The page the checks load, an address of the front end.
inline constexpr const char* PAGE = "http://127.0.0.1:47801/";

// Runs this thread's messages until the condition holds; false after a
// bound that only a fault reaches.
inline bool pump_until(const std::function<bool()>& condition) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    MSG msg;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > bound) return false;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (condition()) return true;
        MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    return true;
}

// Sends a command (run from the loop) and returns what the log says from
// it on, once that holds the needle; fails the check when it never does.
inline std::string run(const std::string& command, const std::string& needle) {
    const std::size_t from = stand_in::log().size();
    EXPECT_TRUE(stand_in::command(command)) << command;
    std::string seen;
    const bool shown = pump_until([&] {
        seen = stand_in::log().substr(from);
        return seen.find(needle) != std::string::npos;
    });
    EXPECT_TRUE(shown) << "after \"" << command << "\" the log never said \"" << needle << "\":\n" << seen;
    return seen;
}

// The number the stand-in gave the view made last.
inline int newest_view() {
    const auto made = stand_in::lines_with(stand_in::log(), ": created parent=");
    if (made.empty()) return 0;
    return std::atoi(made.back().c_str() + 5);  // "view <n>: ..."
}

// A web view of the backend in a window of its own, with callbacks that
// keep what the bridge hands on; calls are answered by `reply` (set by the
// check) or kept for the check to answer.
struct Page {
    HWND parent = nullptr;
    std::shared_ptr<platform::win32::WebView2Host> host;
    int number = 0;
    std::vector<platform::IpcHttpRequest> requests;
    std::vector<std::pair<std::string, std::string>> messages;  // text, page address
    std::function<void(platform::IpcHttpRequest&, platform::IpcResponder)> reply;
    std::vector<platform::IpcResponder> kept;

    std::string view() const { return std::to_string(number); }
    ~Page() {
        host.reset();
        if (parent) DestroyWindow(parent);
    }
};

inline LRESULT CALLBACK plain_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// Makes the page's web view (the environment of the engine's default
// folder) and waits until it has loaded PAGE.
inline std::unique_ptr<Page> open_page(platform::WebViewOptions options = {}) {
    auto page = std::make_unique<Page>();
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = plain_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QuilloCheckParent";
        return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    page->parent = CreateWindowExW(0, L"QuilloCheckParent", L"check", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                                   nullptr, GetModuleHandleW(nullptr), nullptr);
    platform::native::WebViewCallbacks callbacks;
    Page* raw = page.get();
    callbacks.on_ipc_request = [raw](platform::IpcHttpRequest request, platform::IpcResponder respond) {
        raw->requests.push_back(request);
        if (raw->reply) raw->reply(raw->requests.back(), std::move(respond));
        else raw->kept.push_back(std::move(respond));
    };
    callbacks.on_web_message = [raw](const std::string& text, const std::string& address) {
        raw->messages.emplace_back(text, address);
    };
    auto made = platform::win32::webview2_create(page->parent, PAGE, options, callbacks);
    EXPECT_TRUE(made) << (made ? "" : made.error().text);
    if (!made) return page;
    page->host = *made;
    page->number = newest_view();
    const std::string loaded = "view " + page->view() + ": loaded " + PAGE;
    EXPECT_TRUE(pump_until([&] { return stand_in::log().find(loaded) != std::string::npos; }))
        << "the page never loaded";
    return page;
}

// The loop's tasks (answers given on other threads are queued to it) need
// the loop on this thread.
class LoopOnThisThread : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(platform::native::loop_init()); }
};

}  // namespace stand_in_page
