// Private to platform/win32: what the web view code needs of COM. An owning
// interface pointer, the IUnknown of objects the host makes, handler objects
// the engine calls back (one Invoke that forwards to a std::function), the engine's strings, and
// HRESULTs as error values.
#pragma once

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error.h"
#include "platform/win32/webview2_abi.h"
#include "platform/win32/win32_backend.h"

namespace platform::win32 {

// Holds one reference to a COM object.
template <class T>
class Com {
public:
    Com() = default;
    // Takes over a reference the caller already holds.
    static Com adopt(T* raw) {
        Com c;
        c.ptr_ = raw;
        return c;
    }
    // Takes a reference of its own on a borrowed pointer.
    static Com borrow(T* raw) {
        if (raw) raw->AddRef();
        return adopt(raw);
    }
    Com(const Com& other) : ptr_(other.ptr_) {
        if (ptr_) ptr_->AddRef();
    }
    Com(Com&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    Com& operator=(Com other) noexcept {
        std::swap(ptr_, other.ptr_);
        return *this;
    }
    ~Com() { reset(); }
    void reset() {
        if (auto* p = std::exchange(ptr_, nullptr)) p->Release();
    }
    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    // For out-parameters: releases what it holds first.
    T** put() {
        reset();
        return &ptr_;
    }
    // The object's newer interface, or none when it does not offer it.
    template <class U>
    Com<U> query(const IID& iid) const {
        Com<U> out;
        if (ptr_ && FAILED(ptr_->QueryInterface(iid, reinterpret_cast<void**>(out.put())))) out.reset();
        return out;
    }

private:
    T* ptr_ = nullptr;
};

// IUnknown of an object the host makes for the engine: QueryInterface
// answers IID_IUnknown and the interface's own IID, and the last Release
// deletes the Derived object. Made with one reference.
template <class Derived, class Interface>
class ComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --refs_;
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }

protected:
    explicit ComObject(const IID& iid) : iid_(iid) {}

private:
    IID iid_;
    std::atomic<ULONG> refs_{1};
};

// A handler object for one of the engine's callback interfaces: Invoke hands
// its arguments to fn. Owned by the caller's Com.
template <class Interface, class... Args>
class Handler final : public ComObject<Handler<Interface, Args...>, Interface> {
public:
    using Fn = std::function<HRESULT(Args...)>;
    static Com<Interface> make(const IID& iid, Fn fn) { return Com<Interface>::adopt(new Handler(iid, std::move(fn))); }

    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_ ? fn_(args...) : S_OK; }

private:
    Handler(const IID& iid, Fn fn) : ComObject<Handler, Interface>(iid), fn_(std::move(fn)) {}
    Fn fn_;
};

// A string the engine allocated: copied to UTF-8 and freed. Null gives "".
inline std::string take_string(LPWSTR text) {
    if (!text) return {};
    std::string out = narrow(text);
    CoTaskMemFree(text);
    return out;
}

// A copy the engine frees with CoTaskMemFree, as every string getter of an
// object the host implements must hand out. Null for none.
inline LPWSTR task_string(const std::wstring* text) {
    if (!text) return nullptr;
    const std::size_t bytes = (text->size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (copy) std::memcpy(copy, text->c_str(), bytes);
    return copy;
}

// The error value of a failed call: what was attempted and the HRESULT.
Error hresult_error(std::string_view what, HRESULT hr);
inline Status check(HRESULT hr, std::string_view what) {
    if (SUCCEEDED(hr)) return ok();
    return std::unexpected(hresult_error(what, hr));
}

}  // namespace platform::win32
