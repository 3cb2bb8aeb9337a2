#pragma once
// Reference counting for the objects we hand to 7-Zip's library and for the
// ones it hands us. The library keeps references on worker threads, so counts
// are atomic and objects live on the heap until their last Release.

#include "archive/sevenzip_abi.h"

#include <atomic>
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

} // namespace dln::archive
