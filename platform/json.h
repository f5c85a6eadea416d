// The JSON reader: one JSON value, strictly, in time linear in its length.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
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

// A text that must be one JSON object, of which only one top-level member is
// wanted: the rest of the text must be well-formed JSON but its keys, their
// repetition and its nesting are not looked at. The member's value when it
// is a string (the last one when the key repeats, as an object holds one
// value per key), none when the key is missing or its value is not a
// string; an error when the text is not JSON or not an object.
Result<std::optional<std::string>> json_top_level_string(std::string_view text, std::string_view key);

// The event receiver that every reader of JSON text derives from. A handler
// stops the read with reject(); the lexer's errors arrive here too.
class JsonHandler : public nlohmann::json_sax<Json> {
public:
    bool parse_error(std::size_t position, const std::string& last_token,
                     const nlohmann::detail::exception& error) override;
    const std::optional<std::string>& error() const { return error_; }

protected:
    bool reject(std::string text) {
        error_ = std::move(text);
        return false;
    }

private:
    std::optional<std::string> error_;
};

// Feeds one JSON value of `text` to `handler`. The input ends at its length:
// a byte order mark, a NUL anywhere, or anything but JSON white space after
// the value is an error.
Status json_read(std::string_view text, JsonHandler& handler);

}  // namespace platform
