// One table of seam contracts for every desktop backend: each operation of
// windows, web views, menu items and the tray on a live, a hidden, a closed
// and a wrong-kind object, with the result or error every backend must give.
//
// The table (seam_contract.cpp) is written once over the public operations
// of platform/window.h, platform/window_geometry.h, platform/menu.h and
// platform/tray.h, which reach the backend through platform/native.h. A
// backend's runner links the table with that backend, builds and runs an
// application from contract_context(), implements SeamBackend for what only
// the backend can do (act as the user or the page would, and observe the
// desktop), and installs it before the cases run:
//
//   tests/contract/sim_seam_test.cpp   the headless backend (unit tests)
//   tests/contract/gtk_seam_runner.cpp the GTK backend under Xvfb (desktop)
//   tests/contract/win32_seam_runner.cpp the Windows backend under wine
//
// Every case runs on a test thread; the application's UI thread is another.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/app.h"
#include "platform/context.h"
#include "platform/window.h"

namespace seam_contract {

// What the object of a case is when the operation is called.
enum class ObjectState {
    Live,       // built and shown (a window), or usable (an item, a tray)
    Hidden,     // built hidden, or hidden after it was shown
    Closed,     // closed by its user; the caller still holds its handle
    WrongKind,  // an object of a kind that lacks the operation (a separator's text)
};
std::string_view state_name(ObjectState state);

// What a runner provides for its backend. Called on the test thread.
class SeamBackend {
public:
    virtual ~SeamBackend() = default;
    // A short name for messages ("sim", "gtk" ...).
    virtual std::string name() const = 0;
    // The running application built from contract_context().
    virtual platform::AppHandle app() = 0;
    // Why no window can be made here (a backend whose web engine is missing
    // from the machine), or empty. The cases that make a window are skipped
    // with this reason; all others run.
    virtual std::string web_engine_missing() { return {}; }
    // The user closes the window as its close button would. True once the
    // window is closed (its Destroyed event was delivered).
    virtual bool close_as_user(const platform::Window& window) = 0;
    // The window's page asks for a new window at the target, as a script
    // opening one would. Returns once the backend has answered the request.
    virtual void page_requests_new_window(const platform::Window& window, const std::string& target) = 0;
    // The address the window's web view shows now (or is loading).
    virtual std::string page_address(const platform::Window& window) = 0;
    // How many top-level windows the program has on the desktop, shown or not.
    virtual std::size_t toplevel_count() = 0;
    // Lets the application's loop turn until the condition holds (checked on
    // the test thread); false when it does not hold within the backend's
    // generous bound, which only a fault reaches.
    virtual bool wait_until(const std::function<bool()>& condition) = 0;
};

// Installs the runner's backend; the cases use it. The runner keeps it alive.
void install_backend(SeamBackend* backend);
SeamBackend& backend();

// What the desktop runners share: the application on the process's main
// thread, a wait that turns its loop (one empty task on its UI thread, then a
// short rest for the other processes to answer) until the condition holds or
// a bound that only a fault reaches has passed, and the program that runs the
// table.
class DesktopSeamBackend : public SeamBackend {
public:
    platform::AppHandle app() override { return app_; }
    bool wait_until(const std::function<bool()>& condition) override;
    // Called inside program_startup: builds the application from
    // contract_context(), installs this backend and runs the application;
    // once it is ready the cases run on a thread of their own, and their
    // result is the program's exit code.
    [[noreturn]] void run_cases();

private:
    platform::AppHandle app_;
};

// The context the runner builds its application from: no declared windows,
// a front end that is never loaded.
platform::Context contract_context();

// The page every window of the table is built with, and the one a new-window
// request asks for.
inline constexpr std::string_view CONTRACT_PAGE = "about:blank";
inline constexpr std::string_view NEW_WINDOW_TARGET = "about:blank#opened";

}  // namespace seam_contract
