// The headless backend's registry: in memory, case-insensitive key paths and
// value names as on Windows. A test can make a hive refuse access, put
// values of any type and bytes in place and read back what was written.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/registry.h"

namespace platform::sim {

class MemoryRegistry final : public registry::Registry {
public:
    registry::RegResult<std::unique_ptr<registry::Key>> open_key(registry::Hive hive, const std::string& path,
                                                                 registry::Access access, bool create) override;

    // Test controls.
    void refuse_writes(registry::Hive hive, bool refuse);  // as for a standard user's machine hive
    void refuse_reads(registry::Hive hive, bool refuse);
    void create_key(registry::Hive hive, const std::string& path);
    void put(registry::Hive hive, const std::string& path, const std::string& name, registry::Value value);
    std::optional<registry::Value> get(registry::Hive hive, const std::string& path, const std::string& name) const;
    bool has_key(registry::Hive hive, const std::string& path) const;
    void clear();

private:
    friend class MemoryKey;
    struct KeyName {
        registry::Hive hive;
        std::string folded;
        bool operator<(const KeyName& o) const { return std::tie(hive, folded) < std::tie(o.hive, o.folded); }
    };
    using Values = std::map<std::string, registry::Value>;  // folded name -> value
    mutable std::mutex mutex_;
    std::map<KeyName, Values> keys_;
    std::set<registry::Hive> no_write_, no_read_;
};

// The registry that the headless backend's launch-at-login service uses. It
// outlives a simulated process, as the real one does.
std::shared_ptr<MemoryRegistry> registry();

}  // namespace platform::sim
