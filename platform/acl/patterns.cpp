#include "platform/acl.h"

namespace platform {

bool LabelPattern::matches(std::string_view label) const { return label == source; }

bool RemotePattern::matches(const Url&) const { return false; }

}  // namespace platform
