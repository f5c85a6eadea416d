// The update service's seams on Windows: real time, the system's
// certificate store, and the installer started through the shell.
#include "platform/async.h"
#include "platform/updater.h"
#include "platform/win32/win32_backend.h"
// (keep: after <windows.h>)
#include <shellapi.h>

namespace platform::native {

AsyncClock& async_clock() { return async_steady_clock(); }

std::optional<std::string> tls_extra_ca_file() { return std::nullopt; }

std::optional<long> http_answer_locally(const std::string&) { return std::nullopt; }

Status installer_supported() { return ok(); }

// No owner window, the verb "open", no working folder, SW_SHOW; the result
// is not examined (the program ends right after).
void installer_start(const std::string& program, const std::string& parameters) {
    std::wstring wprogram = win32::wide(program), wparameters = win32::wide(parameters);
    ShellExecuteW(nullptr, L"open", wprogram.c_str(), wparameters.c_str(), nullptr, SW_SHOW);
}

}  // namespace platform::native
