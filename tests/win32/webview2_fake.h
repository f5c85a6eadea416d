// A stand-in for the engine's objects: a vtable whose every slot records its
// own index and the call's first argument, so a test sees which slot a
// declared method goes through; a test gives a slot its own behaviour with
// answer(). QueryInterface answers the IIDs the test lets it offer (every
// interface of a chain shares the one table); AddRef and Release count.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace webview2_fake {

inline constexpr int SLOTS = 140;

struct Call {
    int slot;
    std::int32_t argument;  // the first argument's low half: a BOOL, an enum, an int
    bool operator==(const Call&) const = default;
};

struct Object {
    void** vtable;
    std::array<void*, SLOTS> slots;
    std::vector<Call> calls;
    std::vector<std::intptr_t> pointers;  // the first argument of each call, whole
    std::vector<IID> offered;
    int failing_slot = -1;
    long refs = 1;

    explicit Object(std::vector<IID> offered_iids = {});
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    template <class T>
    T* as() { return reinterpret_cast<T*>(this); }
    // The slot runs fn, a function taking the object and the method's arguments.
    template <class Fn>
    void answer(int slot, Fn* fn) { slots[std::size_t(slot)] = reinterpret_cast<void*>(fn); }
    // The slot takes a reference on the interface pointer given to it first,
    // as the engine does with a handler it registers.
    template <int N>
    void keep_first();
    bool called(int slot, std::int32_t argument) const {
        for (const Call& c : calls)
            if (c.slot == slot && c.argument == argument) return true;
        return false;
    }
    bool called(int slot) const {
        for (const Call& c : calls)
            if (c.slot == slot) return true;
        return false;
    }
    // The whole first argument of the last call through the slot.
    std::intptr_t last_pointer(int slot) const {
        for (std::size_t i = calls.size(); i-- > 0;)
            if (calls[i].slot == slot) return pointers[i];
        return 0;
    }
};

template <int N>
HRESULT STDMETHODCALLTYPE record(Object* self, std::intptr_t argument) {
    self->calls.push_back({N, static_cast<std::int32_t>(argument)});
    self->pointers.push_back(argument);
    return self->failing_slot == N ? E_FAIL : S_OK;
}

template <int N>
HRESULT STDMETHODCALLTYPE keep(Object* self, IUnknown* first) {
    if (first) first->AddRef();
    return record<N>(self, reinterpret_cast<std::intptr_t>(first));
}
template <int N>
void Object::keep_first() {
    answer(N, &keep<N>);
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

inline const std::array<void*, SLOTS>& table() {
    static const std::array<void*, SLOTS> slots = [] {
        auto t = make_table(std::make_index_sequence<SLOTS>{});
        t[0] = reinterpret_cast<void*>(&query);
        t[1] = reinterpret_cast<void*>(&add_ref);
        t[2] = reinterpret_cast<void*>(&release);
        return t;
    }();
    return slots;
}

// Made in place (an object neither moves nor copies: its vtable is its own).
inline Object::Object(std::vector<IID> offered_iids) : vtable(nullptr), slots(table()), offered(std::move(offered_iids)) {
    vtable = slots.data();
}
using make = Object;

// A string as the engine hands it out: CoTaskMem, freed by the receiver.
inline LPWSTR engine_string(const std::wstring& text) {
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    std::memcpy(copy, text.c_str(), bytes);
    return copy;
}

}  // namespace webview2_fake
