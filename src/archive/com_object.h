#pragma once
// Reference counting for the objects we hand to 7-Zip's library and for the
// ones it hands us. The library keeps references on worker threads, so counts
// are atomic and objects live on the heap until their last Release.

#include "archive/sevenzip_abi.h"

#include <atomic>
#include <cstdint>
#include <utility>

namespace dln::archive {

class RefCount {
public:
    sz::ULONG Add() { return ++count_; }
    sz::ULONG Drop() { return --count_; }

private:
    std::atomic<sz::ULONG> count_{1};
};

// Declares AddRef and Release for a final class that owns `refs_`.
#define DLN_COM_REFCOUNT                                                                           \
    sz::ULONG AddRef() override {                                                                  \
        return refs_.Add();                                                                        \
    }                                                                                              \
    sz::ULONG Release() override {                                                                 \
        const sz::ULONG left = refs_.Drop();                                                       \
        if (left == 0) {                                                                           \
            delete this;                                                                           \
        }                                                                                          \
        return left;                                                                               \
    }

// Owns one reference to an interface.
template <class T> class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference the caller already holds.
    explicit ComPtr(T* adopted) : ptr_(adopted) {}
    ComPtr(const ComPtr& other) : ptr_(other.ptr_) {
        if (ptr_) {
            ptr_->AddRef();
        }
    }
    ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ComPtr& operator=(ComPtr other) {
        std::swap(ptr_, other.ptr_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    void Reset() {
        if (ptr_) {
            std::exchange(ptr_, nullptr)->Release();
        }
    }
    T* Get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    // Hands a new reference to a caller that will Release it.
    T* Share() const {
        if (ptr_) {
            ptr_->AddRef();
        }
        return ptr_;
    }

private:
    T* ptr_ = nullptr;
};

// Hands options to one of the library's handlers, all in one call (each call
// resets the options it does not name). Answers E_NOINTERFACE when the
// handler takes no options.
inline sz::HRESULT SetHandlerOptions(sz::IUnknown& handler, const wchar_t* const* names,
                                     const sz::PROPVARIANT* values, std::uint32_t count) {
    void* raw = nullptr;
    if (handler.QueryInterface(sz::IID_ISetProperties, &raw) != sz::S_OK || raw == nullptr) {
        return sz::E_NOINTERFACE;
    }
    ComPtr<sz::ISetProperties> setter(static_cast<sz::ISetProperties*>(raw));
    return setter->SetProperties(names, values, count);
}

} // namespace dln::archive
