// The permission manifests of every command group and the capabilities of
// the two windows, made into the CommandAuthority at start.
#pragma once

#include <memory>

#include "platform/acl.h"
#include "platform/context.h"
#include "platform/error.h"

namespace config {

// Builds the manifest table and the grant table resolved from the
// configuration's capability references. A failure is fatal at start.
platform::Result<std::shared_ptr<const platform::CommandAuthority>> build_command_authority(
    const platform::AppConfiguration& cfg);

}  // namespace config
