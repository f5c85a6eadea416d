// The update service's seams on the Linux desktop: real time, the system's
// certificate store, and no Windows installer.
#include "platform/async.h"
#include "platform/updater.h"

namespace platform::native {

AsyncClock& async_clock() { return async_steady_clock(); }

std::optional<std::string> tls_extra_ca_file() { return std::nullopt; }

std::optional<long> http_answer_locally(const std::string&) { return std::nullopt; }

Status installer_supported() { return fail(std::string(ERR_INSTALL_UNSUPPORTED)); }

// Never reached: installer_supported refuses first.
void installer_start(const std::string&, const std::string&) {}

}  // namespace platform::native
