/*
 * Holds the registry in memory as a map from (hive, folded key path) to a map of folded value
 * names to values. open_key enforces the per-hive refusals and, when create is set, adds the key
 * with all its missing parents. It then hands out a MemoryKey that holds the registry by reference
 * along with the key's access. Each key call looks its key up again under the registry's mutex, so
 * a key removed by clear afterwards answers FileNotFound. The test controls edit the same map
 * directly and bypass the refusals.
 */
#include "platform/sim/registry_sim.h"

#include <algorithm>
#include <cctype>


namespace platform::sim {

using namespace registry;

namespace {

// Lowercases byte by byte (the cast keeps negative chars valid for tolower) and strips trailing
// backslashes. Example: "Software\\App\\" becomes "software\\app"; leading backslashes are kept.
std::string fold(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

}  // namespace

class MemoryKey final : public Key {
public:
    // The access is fixed at open. Read refuses set and delete, Write refuses query, and any other
    // access allows both.
    MemoryKey(MemoryRegistry& reg, MemoryRegistry::KeyName name, Access access)
        : reg_(reg), name_(std::move(name)), access_(access) {}

    RegResult<void> set_value(const std::string& name, const Value& value) override {
        if (access_ == Access::Read) return std::unexpected(RegError::AccessDenied);
        std::lock_guard lock(reg_.mutex_);
        auto it = reg_.keys_.find(name_);
        if (it == reg_.keys_.end()) return std::unexpected(RegError::FileNotFound);
        it->second[fold(name)] = value;
        return {};
    }
    RegResult<Value> query_value(const std::string& name) override {
        if (access_ == Access::Write) return std::unexpected(RegError::AccessDenied);
        std::lock_guard lock(reg_.mutex_);
        auto it = reg_.keys_.find(name_);
        if (it == reg_.keys_.end()) return std::unexpected(RegError::FileNotFound);
        auto v = it->second.find(fold(name));
        if (v == it->second.end()) return std::unexpected(RegError::FileNotFound);
        return v->second;
    }
    RegResult<void> delete_value(const std::string& name) override {
        if (access_ == Access::Read) return std::unexpected(RegError::AccessDenied);
        std::lock_guard lock(reg_.mutex_);
        auto it = reg_.keys_.find(name_);
        if (it == reg_.keys_.end()) return std::unexpected(RegError::FileNotFound);
        // erase returns how many were removed, so a missing value name gives FileNotFound.
        if (it->second.erase(fold(name)) == 0) return std::unexpected(RegError::FileNotFound);
        return {};
    }

private:
    MemoryRegistry& reg_;
    MemoryRegistry::KeyName name_;
    Access access_;
};

RegResult<std::unique_ptr<Key>> MemoryRegistry::open_key(Hive hive, const std::string& path, Access access,
                                                         bool create) {
    std::lock_guard lock(mutex_);
    bool wants_write = access != Access::Read;
    bool wants_read = access != Access::Write;
    // Refusal is checked before lookup, so a refused hive answers AccessDenied even for a key that
    // does not exist.
    if ((wants_write && no_write_.contains(hive)) || (wants_read && no_read_.contains(hive)))
        return std::unexpected(RegError::AccessDenied);
    KeyName name{hive, fold(path)};
    if (!keys_.contains(name)) {
        if (!create) return std::unexpected(RegError::FileNotFound);
        // Creating makes every missing parent, as the system does.
        for (std::size_t pos = name.folded.find('\\'); pos != std::string::npos; pos = name.folded.find('\\', pos + 1))
            keys_.try_emplace(KeyName{hive, name.folded.substr(0, pos)});
        keys_.try_emplace(name);
    }
    return std::unique_ptr<Key>(std::make_unique<MemoryKey>(*this, name, access));
}

void MemoryRegistry::refuse_writes(Hive hive, bool refuse) {
    std::lock_guard lock(mutex_);
    if (refuse) no_write_.insert(hive);
    else no_write_.erase(hive);
}

void MemoryRegistry::refuse_reads(Hive hive, bool refuse) {
    std::lock_guard lock(mutex_);
    if (refuse) no_read_.insert(hive);
    else no_read_.erase(hive);
}

// Unlike open_key, this makes no parent keys; put likewise creates only its own key through
// operator[].
void MemoryRegistry::create_key(Hive hive, const std::string& path) {
    std::lock_guard lock(mutex_);
    keys_.try_emplace(KeyName{hive, fold(path)});
}

void MemoryRegistry::put(Hive hive, const std::string& path, const std::string& name, Value value) {
    std::lock_guard lock(mutex_);
    keys_[KeyName{hive, fold(path)}][fold(name)] = std::move(value);
}

std::optional<Value> MemoryRegistry::get(Hive hive, const std::string& path, const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = keys_.find(KeyName{hive, fold(path)});
    if (it == keys_.end()) return std::nullopt;
    auto v = it->second.find(fold(name));
    if (v == it->second.end()) return std::nullopt;
    return v->second;
}

bool MemoryRegistry::has_key(Hive hive, const std::string& path) const {
    std::lock_guard lock(mutex_);
    return keys_.contains(KeyName{hive, fold(path)});
}

// The hive refusals are reset along with the keys.
void MemoryRegistry::clear() {
    std::lock_guard lock(mutex_);
    keys_.clear();
    no_write_.clear();
    no_read_.clear();
}

// Created on first call and shared for the program's lifetime; nothing in this file clears it
// between processes.
std::shared_ptr<MemoryRegistry> registry() {
    static auto instance = std::make_shared<MemoryRegistry>();
    return instance;
}

}  // namespace platform::sim

