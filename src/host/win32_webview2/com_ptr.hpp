// Move-only owners for COM references and CoTaskMem strings, so that no path
// that returns early leaks a reference.
#pragma once

#include <objbase.h>
#include <unknwn.h>

#include <utility>

namespace plenora::host::win32 {

// The IID of an interface: our own declarations carry it as T::uuid, the
// system's through __uuidof.
template <class T>
const GUID& iid_of() {
    if constexpr (requires { T::uuid; }) {
        return T::uuid;
    } else {
        return __uuidof(T);
    }
}

// Owns one reference to a COM object.
template <class T>
class com_ptr {
public:
    com_ptr() = default;
    // Takes over a reference the caller already owns (an [out] pointer).
    static com_ptr adopt(T* object) { return com_ptr(object); }
    // Adds a reference of our own to a borrowed pointer (an [in] argument).
    static com_ptr retain(T* object) {
        if (object) object->AddRef();
        return com_ptr(object);
    }
    com_ptr(com_ptr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    com_ptr& operator=(com_ptr&& other) noexcept {
        if (this != &other) reset(std::exchange(other.object_, nullptr));
        return *this;
    }
    com_ptr(const com_ptr&) = delete;
    com_ptr& operator=(const com_ptr&) = delete;
    ~com_ptr() { reset(); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Another reference to the same object, for a second owner.
    com_ptr share() const { return retain(object_); }
    T* release() { return std::exchange(object_, nullptr); }
    void reset(T* object = nullptr) {
        if (T* old = std::exchange(object_, object)) old->Release();
    }
    // For a T** out parameter: drops what is held, then receives the new reference.
    T** put() {
        reset();
        return &object_;
    }

    // The object's U interface, or an empty pointer when it has none.
    template <class U>
    com_ptr<U> query() const {
        U* other = nullptr;
        if (object_ &&
            FAILED(object_->QueryInterface(iid_of<U>(), reinterpret_cast<void**>(&other)))) {
            other = nullptr;
        }
        return com_ptr<U>::adopt(other);
    }

private:
    explicit com_ptr(T* object) : object_(object) {}
    T* object_ = nullptr;
};

// Owns a string allocated with CoTaskMemAlloc, as every LPWSTR* getter returns.
class task_string {
public:
    task_string() = default;
    task_string(task_string&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    task_string& operator=(task_string&& other) noexcept {
        if (this != &other) {
            CoTaskMemFree(text_);
            text_ = std::exchange(other.text_, nullptr);
        }
        return *this;
    }
    task_string(const task_string&) = delete;
    task_string& operator=(const task_string&) = delete;
    ~task_string() { CoTaskMemFree(text_); }

    const wchar_t* get() const { return text_; }
    explicit operator bool() const { return text_ != nullptr; }
    // For an LPWSTR* out parameter.
    LPWSTR* put() {
        CoTaskMemFree(std::exchange(text_, nullptr));
        return &text_;
    }

private:
    LPWSTR text_ = nullptr;
};

}  // namespace plenora::host::win32
