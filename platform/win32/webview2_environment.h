// Private to platform/win32: the engine's environments, one per user data
// folder, and waiting on the UI thread for the engine's asynchronous calls.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/error.h"
#include "platform/web_view.h"
#include "platform/win32/webview2_com.h"

namespace platform::win32 {

// The environment of the user data folder: made on first use with the
// environment's browser arguments and interface language (the engine's
// default folder without one), reused afterwards. UI thread; runs the
// message loop until the engine has answered.
Result<Com<webview2::ICoreWebView2Environment>> webview2_environment(const WebViewEnvironment& environment);

// Runs the UI thread's messages until done() holds. The engine answers its
// asynchronous calls through the message loop, so the thread must not block.
// An error when the loop is asked to end meanwhile (the request is kept).
Status webview2_wait(const std::function<bool()>& done);

// One of the engine's asynchronous creations: start hands the completion
// handler to the engine (the call named what), and the object the engine
// answers with is returned once webview2_wait has seen the answer. An error
// when the call, the answer or the wait fails, or when no object came.
template <class CompletedHandler, class Made>
Result<Com<Made>> webview2_await(const IID& handler_iid, std::string_view what,
                                 const std::function<HRESULT(CompletedHandler*)>& start) {
    // Shared with the handler, which the engine may still call after a wait
    // that the loop's end cut short.
    struct Answer {
        bool done = false;
        HRESULT result = E_PENDING;
        Com<Made> made;
    };
    auto answer = std::make_shared<Answer>();
    auto handler = Handler<CompletedHandler, HRESULT, Made*>::make(handler_iid, [answer](HRESULT error, Made* made) {
        answer->result = error;
        if (SUCCEEDED(error)) answer->made = Com<Made>::borrow(made);
        answer->done = true;
        return S_OK;
    });
    if (auto st = check(start(handler.get()), what); !st) return std::unexpected(st.error());
    if (auto st = webview2_wait([&] { return answer->done; }); !st) return std::unexpected(st.error());
    if (auto st = check(answer->result, what); !st) return std::unexpected(st.error());
    if (!answer->made) return std::unexpected(hresult_error(what, E_POINTER));
    return answer->made;
}

}  // namespace platform::win32
