// The seam contract table on the Windows backend: the application runs on
// the process's main thread, the cases on a thread of their own. The close
// command of the window's system menu and a page's script stand in for the
// user and the page. The runner is built beside the stand-in engine
// (tests/win32/engine), so every case runs; without an engine's loader no
// window can be made, and the cases that need one are skipped with the
// reason.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/core/objects.h"
#include "platform/process.h"
#include "platform/win32/webview2_loader.h"
#include "platform/win32/webview2_view.h"
#include "platform/win32/win32_backend.h"
#include "tests/contract/seam_contract.h"

namespace {

namespace win32 = platform::win32;

HWND frame_of(const platform::Window& w) { return w.object().handle ? w.object().handle->hwnd : nullptr; }

win32::WebView2Host* web_view(const platform::Window& w) {
    return w.object().handle ? static_cast<win32::WebView2Host*>(w.object().handle->content.get()) : nullptr;
}

BOOL CALLBACK count_own(HWND hwnd, LPARAM data) {
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    if (process == GetCurrentProcessId()) ++*reinterpret_cast<std::size_t*>(data);
    return TRUE;
}

class Win32Seam : public seam_contract::DesktopSeamBackend {
public:
    std::string name() const override { return "win32"; }

    std::string web_engine_missing() override {
        auto loader = win32::webview2_loader();
        return loader ? "" : "no web engine on this machine (" + loader.error().text + ")";
    }

    bool close_as_user(const platform::Window& window) override {
        platform::run_on_main_thread_wait(app(), [&window] {
            if (HWND hwnd = frame_of(window)) SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        });
        return wait_until([this, &window] { return !platform::window_get_by_label(app(), window.label()); });
    }

    void page_requests_new_window(const platform::Window& window, const std::string& target) override {
        auto done = std::make_shared<std::atomic<bool>>(false);
        const bool started = platform::run_on_main_thread_wait(app(), [&window, &target, done] {
            win32::WebView2Host* host = web_view(window);
            if (!host || !host->view) return false;
            // window.open asks the program before the script goes on, so the
            // request is answered once the script has finished.
            auto handler = win32::Handler<webview2::ICoreWebView2ExecuteScriptCompletedHandler, HRESULT,
                                          LPCWSTR>::make(webview2::IID_ICoreWebView2ExecuteScriptCompletedHandler,
                                                         [done](HRESULT, LPCWSTR) {
                                                             *done = true;
                                                             return S_OK;
                                                         });
            const std::string script = "window.open('" + target + "'); 0";
            return SUCCEEDED(host->view->ExecuteScript(win32::wide(script).c_str(), handler.get()));
        });
        ASSERT_TRUE(started) << "the page's script did not start";
        ASSERT_TRUE(wait_until([&done] { return done->load(); })) << "the page's script never finished";
    }

    std::string page_address(const platform::Window& window) override {
        return platform::run_on_main_thread_wait(app(), [&window] {
            win32::WebView2Host* host = web_view(window);
            LPWSTR uri = nullptr;
            if (!host || !host->view || FAILED(host->view->get_Source(&uri))) return std::string();
            return win32::take_string(uri);
        });
    }

    std::size_t toplevel_count() override {
        return platform::run_on_main_thread_wait(app(), [] {
            std::size_t count = 0;
            EnumWindows(count_own, reinterpret_cast<LPARAM>(&count));
            return count;
        });
    }
};

Win32Seam backend;

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return platform::program_startup([] { backend.run_cases(); }, argc, argv);
}
