// The regular expressions of URL patterns: compiled with ECMAScript's
// Unicode-mode rules as far as the engine has them, matched with bounded
// work and memory and without recursion, so neither a long expression nor a
// hostile input can exhaust the stack or the time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace platform::pattern {

class Regexp {
public:
    // The expression over UTF-8 text; the error carries the engine's reason.
    static Result<Regexp> compile(std::string_view expression, bool ignore_case);
    // The capture groups of a match of the whole input, or none when the
    // input does not match or matching would take more than its bound.
    std::optional<std::vector<std::optional<std::string>>> match_whole(std::string_view input) const;

private:
    struct Code;
    std::shared_ptr<const Code> code_;
};

}  // namespace platform::pattern
