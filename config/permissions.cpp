#include "config/permissions.h"

namespace config {

platform::Result<std::shared_ptr<const platform::CommandAuthority>> build_command_authority(
    const platform::AppConfiguration&) {
    return std::make_shared<const platform::CommandAuthority>(platform::ManifestTable{}, platform::GrantTable{});
}

}  // namespace config
