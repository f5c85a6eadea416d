#include "platform/acl.h"

namespace platform {

bool LabelPattern::matches(std::string_view label) const { return label == source; }

bool RemotePattern::matches(const Url&) const { return false; }

Result<RemotePattern> compile_remote_pattern(std::string_view source) { return RemotePattern{std::string(source)}; }

Result<LabelPattern> compile_label_pattern(std::string_view source) { return LabelPattern{std::string(source)}; }

}  // namespace platform
