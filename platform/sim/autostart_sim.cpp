// The headless backend keeps launch-at-login entries in its in-memory
// registry, by the same rules as the Windows registry.
#include "platform/autostart.h"
#include "platform/sim/registry_sim.h"

namespace platform::native {

Result<std::shared_ptr<const AutostartBackend>> autostart_backend(AutostartCommand cmd) {
    return std::shared_ptr<const AutostartBackend>(std::make_shared<RegistryAutostart>(sim::registry(), std::move(cmd)));
}

}  // namespace platform::native
