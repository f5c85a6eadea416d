// A stand-in for the engine's objects: one flat vtable whose every slot
// records its own index and the call's first argument, so a test sees which
// slot a declared method goes through. QueryInterface answers the IIDs the
// test lets it offer (every interface of a chain shares the flat table);
// AddRef and Release count.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace webview2_fake {

inline constexpr int SLOTS = 140;

struct Call {
    int slot;
    std::intptr_t argument;
    bool operator==(const Call&) const = default;
};

struct Object {
    void** vtable;
    std::vector<Call> calls;
    std::vector<IID> offered;
    int failing_slot = -1;
    long refs = 1;

    template <class T>
    T* as() { return reinterpret_cast<T*>(this); }
};

template <int N>
HRESULT STDMETHODCALLTYPE record(Object* self, std::intptr_t argument) {
    self->calls.push_back({N, static_cast<std::int32_t>(argument)});  // a BOOL fills the low half
    return self->failing_slot == N ? E_FAIL : S_OK;
}

inline HRESULT STDMETHODCALLTYPE query(Object* self, REFIID iid, void** out) {
    for (const IID& offered : self->offered)
        if (IsEqualIID(offered, iid)) {
            *out = self;
            ++self->refs;
            return S_OK;
        }
    *out = nullptr;
    return E_NOINTERFACE;
}
inline ULONG STDMETHODCALLTYPE add_ref(Object* self) { return ULONG(++self->refs); }
inline ULONG STDMETHODCALLTYPE release(Object* self) { return ULONG(--self->refs); }

template <std::size_t... I>
std::array<void*, SLOTS> make_table(std::index_sequence<I...>) {
    return {reinterpret_cast<void*>(&record<int(I)>)...};
}

inline void** table() {
    static std::array<void*, SLOTS> slots = [] {
        auto t = make_table(std::make_index_sequence<SLOTS>{});
        t[0] = reinterpret_cast<void*>(&query);
        t[1] = reinterpret_cast<void*>(&add_ref);
        t[2] = reinterpret_cast<void*>(&release);
        return t;
    }();
    return slots.data();
}

inline Object make(std::vector<IID> offered = {}) { return Object{table(), {}, std::move(offered)}; }

}  // namespace webview2_fake
