// Errors are values: every fallible platform operation returns Result<T>.
// An Error carries the display text that messages quote unchanged.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace platform {

struct Error {
    std::string text;

    const std::string& display() const { return text; }
    bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error{std::move(text)}); }
inline Status ok() { return {}; }

}  // namespace platform
