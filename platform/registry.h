// A small seam over a hierarchical registry of typed values (the Windows
// registry in the product; an in-memory one in the headless backend). Every
// failure is the system's error code (Win32 error numbers).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace platform::registry {

enum class Hive { LocalMachine, CurrentUser };
enum class Access { Read, Write, ReadWrite };

// A value's type; the numbers are the system's own type codes.
enum class ValueType : std::uint32_t {
    None = 0,
    String = 1,
    ExpandString = 2,
    Binary = 3,
    Dword = 4,
    MultiString = 7,
    Qword = 11,
};

// A system error code. The named ones are those this code tells apart; a
// backend passes any other code through unchanged.
enum class RegError : std::uint32_t {
    FileNotFound = 2,
    PathNotFound = 3,
    AccessDenied = 5,
    InvalidData = 13,
};

struct Value {
    ValueType type = ValueType::None;
    std::vector<std::uint8_t> data;
    bool operator==(const Value&) const = default;
};

template <class T>
using RegResult = std::expected<T, RegError>;

class Key {
public:
    virtual ~Key() = default;
    virtual RegResult<void> set_value(const std::string& name, const Value& value) = 0;
    virtual RegResult<Value> query_value(const std::string& name) = 0;
    virtual RegResult<void> delete_value(const std::string& name) = 0;
};

class Registry {
public:
    virtual ~Registry() = default;
    // Opens a key with an access right; with create, missing keys are made.
    virtual RegResult<std::unique_ptr<Key>> open_key(Hive hive, const std::string& path, Access access,
                                                     bool create) = 0;
};

// The system's message for an error code ("Access is denied.").
std::string error_message(RegError code);
// The HRESULT made from a Win32 error code, as a signed number.
std::int32_t hresult_from_win32(RegError code);
// "{message} (os error {HRESULT as signed decimal})", with the message above
// or with the one given (the system's own, in the user's language).
std::string error_text(RegError code);
std::string error_text(RegError code, const std::string& message);

}  // namespace platform::registry
