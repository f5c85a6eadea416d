// The update service: the release manifest, version rules, the signed
// package download and the installer step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/error.h"
#include "platform/semver.h"
#include "platform/url.h"

namespace platform {

// A release that the update check found strictly newer than the running one.
struct UpdateRelease {
    Version version;                     // the new version
    std::string version_text;            // as the parsed version prints it
    std::string current_version;         // the running version
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    Url download_url;
    std::string signature;               // the manifest's signature text
    std::string target;                  // the platform key used
};

}  // namespace platform
