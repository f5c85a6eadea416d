// The registry seam over the system registry, and the launch-at-login
// service on it (the Run value rules are portable: platform/autostart).
#include "platform/autostart.h"
#include "platform/registry.h"
#include "platform/win32/win32_backend.h"

namespace platform {
namespace {

using registry::RegError;
using registry::RegResult;

// The LSTATUS number becomes the RegError unchanged, so registry_message can later turn the same
// number back into the system's message text.
std::unexpected<RegError> reg_error(LSTATUS rc) { return std::unexpected(static_cast<RegError>(rc)); }

HKEY root_of(registry::Hive hive) {
    // Any hive other than LocalMachine maps to the current user's hive.
    return hive == registry::Hive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

REGSAM sam_of(registry::Access access) {
    switch (access) {
    case registry::Access::Read: return KEY_READ;
    case registry::Access::Write: return KEY_WRITE;
    case registry::Access::ReadWrite: return KEY_READ | KEY_WRITE;
    }
    // Reached only for a value outside the three enumerators, which then gets read access.
    return KEY_READ;
}

class SystemKey final : public registry::Key {
public:
    explicit SystemKey(HKEY key) : key_(key) {}
    // The SystemKey owns the handle open_key gave it and closes it once. Copying is deleted so
    // that two objects never close the same handle.
    ~SystemKey() override { RegCloseKey(key_); }
    SystemKey(const SystemKey&) = delete;
    SystemKey& operator=(const SystemKey&) = delete;

    RegResult<void> set_value(const std::string& name, const registry::Value& value) override {
        std::wstring wname = win32::wide(name);
        // The value's type number goes to the system as the registry type as it stands, and its
        // bytes are written as given.
        LSTATUS rc = RegSetValueExW(key_, wname.c_str(), 0, static_cast<DWORD>(value.type), value.data.data(),
                                    static_cast<DWORD>(value.data.size()));
        if (rc != ERROR_SUCCESS) return reg_error(rc);
        return {};
    }

    RegResult<registry::Value> query_value(const std::string& name) override {
        std::wstring wname = win32::wide(name);
        registry::Value value;
        // The value may grow between the size query and the read: ask again.
        for (;;) {
            DWORD type = 0, size = 0;
            // The first call passes no buffer and only learns the type and the byte count. A
            // missing value fails here.
            LSTATUS rc = RegQueryValueExW(key_, wname.c_str(), nullptr, &type, nullptr, &size);
            if (rc != ERROR_SUCCESS) return reg_error(rc);
            value.data.resize(size);
            rc = RegQueryValueExW(key_, wname.c_str(), nullptr, &type, value.data.data(), &size);
            // For example, 12 bytes at the size query and 20 at the read gives ERROR_MORE_DATA, so
            // the loop asks for the size again and reads with 20.
            if (rc == ERROR_MORE_DATA) continue;
            if (rc != ERROR_SUCCESS) return reg_error(rc);
            value.type = static_cast<registry::ValueType>(type);
            // The read leaves in size the bytes actually written, which can be fewer than asked
            // for if the value shrank.
            value.data.resize(size);
            return value;
        }
    }

    RegResult<void> delete_value(const std::string& name) override {
        std::wstring wname = win32::wide(name);
        LSTATUS rc = RegDeleteValueW(key_, wname.c_str());
        if (rc != ERROR_SUCCESS) return reg_error(rc);
        return {};
    }

private:
    HKEY key_;
};

class SystemRegistry final : public registry::Registry {
public:
    RegResult<std::unique_ptr<registry::Key>> open_key(registry::Hive hive, const std::string& path,
                                                       registry::Access access, bool create) override {
        std::wstring wpath = win32::wide(path);
        HKEY key = nullptr;
        // When create is set, an existing key is opened as well. A new key is non-volatile, so it
        // persists in the registry.
        LSTATUS rc = create ? RegCreateKeyExW(root_of(hive), wpath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                              sam_of(access), nullptr, &key, nullptr)
                            : RegOpenKeyExW(root_of(hive), wpath.c_str(), 0, sam_of(access), &key);
        if (rc != ERROR_SUCCESS) return reg_error(rc);
        return std::unique_ptr<registry::Key>(std::make_unique<SystemKey>(key));
    }
};

}  // namespace

namespace win32 {
// Each call makes a new registry object. The object keeps no state, so separate instances behave
// alike.
std::shared_ptr<registry::Registry> system_registry() { return std::make_shared<SystemRegistry>(); }
std::string registry_message(registry::RegError code) { return system_message(static_cast<DWORD>(code)); }
}  // namespace win32

namespace native {

Result<std::shared_ptr<const AutostartBackend>> autostart_backend(AutostartCommand cmd) {
    // This never returns an error: the backend is built without touching the registry.
    return std::shared_ptr<const AutostartBackend>(
        std::make_shared<RegistryAutostart>(win32::system_registry(), std::move(cmd), win32::registry_message));
}

}  // namespace native
}  // namespace platform
