// Semantic versions (SemVer 2.0.0): strict parse and print, precedence, and
// a total order that breaks precedence ties by the build metadata.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace platform {

struct Version {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;    // pre-release identifiers, in order
    std::vector<std::string> build;  // build-metadata identifiers, in order

    bool operator==(const Version&) const = default;
};

// Strict SemVer 2.0.0; no "v" prefix, no leading zeros, no white space.
Result<Version> version_parse(std::string_view text);
// "1.48.0-beta.1+exp.sha"
std::string version_to_string(const Version& v);
// SemVer precedence (build metadata ignored).
std::strong_ordering version_precedence(const Version& a, const Version& b);
// Precedence, then the build metadata as a tie-break.
std::strong_ordering version_order(const Version& a, const Version& b);

}  // namespace platform
