// The JSON reader: one JSON value, strictly.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/error.h"

namespace platform {

using Json = nlohmann::json;

// One JSON value with nothing but JSON white space around it. Duplicate keys
// and nesting beyond max_depth are errors.
Result<Json> parse_json(std::string_view text, int max_depth = 128);
// The value under a key of an object value; none for a missing key or a
// value that is not an object.
std::optional<Json> json_get(const Json& value, std::string_view key);

}  // namespace platform
