// Sim controls of the update service and the asynchronous run time: the run
// time's clock, the trusted certificate authority and the installer starts.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::sim {

// The run time's clock starts at zero with every process and moves only
// when a test advances it; wake-ups that fall due are handed to the workers.
void advance_clock(std::chrono::nanoseconds by);
std::chrono::nanoseconds clock_now();
// Waits until at least count tasks sleep on the clock. False on timeout.
bool wait_for_sleepers(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
std::size_t sleepers();

// Requests of the update service reach "localhost", 127.x.x.x and [::1]
// only; any other host (also a name under .localhost) answers 204 No Content
// without network traffic. This holds for every redirect as well.

// Called with the address of every request of the update service, each
// redirect too, before it is sent or answered, on the thread that sends it.
// It may throw, standing for a failure inside the transfer. Kept across
// processes until changed.
void set_update_request_hook(std::function<void(const std::string& url)> hook);

// A certificate-authority file that the update service trusts beside the
// system's store; kept across processes until changed.
void set_extra_ca_file(std::optional<std::string> path);

// The installer starts of the current process, in order.
struct InstallerStart {
    std::string program;
    std::string parameters;
    // The labels of the windows on screen when the installer started.
    std::vector<std::string> windows_shown;
};
std::vector<InstallerStart> installer_starts();
// Called on the installing thread as each installer starts, after it was
// recorded; kept across processes until changed.
void set_installer_start_hook(std::function<void()> hook);

}  // namespace platform::sim
