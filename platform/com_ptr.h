// One owner for reference-counted objects (GPU objects, D3DX meshes and buffers, fonts, input
// devices, sound buffers...): anything with AddRef and Release. A ComPtr holds at most one
// reference and gives it back when it is reset, reassigned or destroyed, so that every path out
// of a function releases what the function made.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace vemtrax {

template <typename T>
class ComPtr {
  public:
    using element_type = T;

    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}  // NOLINT: a null pointer converts implicitly
    // Takes over the one reference the caller holds on p (a fresh object, an out-parameter).
    explicit ComPtr(T* p) noexcept : p_(p) {}
    // A new reference on an object someone else keeps holding.
    static ComPtr Retain(T* p) noexcept {
        if (p != nullptr) p->AddRef();
        return ComPtr(p);
    }

    ComPtr(const ComPtr& other) noexcept : p_(other.p_) { AddRefHeld(); }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(const ComPtr<U>& other) noexcept : p_(other.Get()) {  // NOLINT: as a T* converts
        AddRefHeld();
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(ComPtr<U>&& other) noexcept : p_(other.Detach()) {}  // NOLINT: as a T* converts

    ~ComPtr() { ReleaseHeld(); }

    ComPtr& operator=(const ComPtr& other) noexcept {
        ComPtr(other).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept {
        ComPtr(std::move(other)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) noexcept {
        Reset();
        return *this;
    }

    T* Get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    // Releases the object held, if any, and takes over the caller's reference on p.
    void Attach(T* p) noexcept { ComPtr(p).Swap(*this); }
    // Hands the reference to the caller, who must release it; the pointer is empty afterwards.
    [[nodiscard]] T* Detach() noexcept { return std::exchange(p_, nullptr); }
    // Releases the object held, if any; with an argument, takes over the reference on p.
    void Reset(T* p = nullptr) noexcept { Attach(p); }
    void Swap(ComPtr& other) noexcept { std::swap(p_, other.p_); }

    // For out-parameters that fill an empty pointer. On a pointer that holds an object the
    // callee would overwrite it without releasing it: use ReleaseAndGetAddressOf there.
    T** GetAddressOf() noexcept { return &p_; }
    T* const* GetAddressOf() const noexcept { return &p_; }
    T** ReleaseAndGetAddressOf() noexcept {
        Reset();
        return &p_;
    }

  private:
    void AddRefHeld() const noexcept {
        if (p_ != nullptr) p_->AddRef();
    }
    void ReleaseHeld() noexcept {
        // Cleared before the call: a Release that reaches back here finds nothing to release.
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }

    T* p_ = nullptr;
};

template <typename T, typename U>
bool operator==(const ComPtr<T>& a, const ComPtr<U>& b) noexcept {
    return a.Get() == b.Get();
}
template <typename T>
bool operator==(const ComPtr<T>& a, std::nullptr_t) noexcept {
    return a.Get() == nullptr;
}

template <typename T>
void swap(ComPtr<T>& a, ComPtr<T>& b) noexcept {
    a.Swap(b);
}

}  // namespace vemtrax
