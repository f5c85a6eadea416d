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

enum ValueType : std::uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;

struct Value {
    std::uint32_t type = REG_NONE;
    std::vector<std::uint8_t> data;
    bool operator==(const Value&) const = default;
};

template <class T>
using RegResult = std::expected<T, std::uint32_t>;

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
std::string error_message(std::uint32_t code);
// The HRESULT made from a Win32 error code, as a signed number.
std::int32_t hresult_from_win32(std::uint32_t code);
// "{message} (os error {HRESULT as signed decimal})"
std::string error_text(std::uint32_t code);

}  // namespace platform::registry
