// Move-only owners for GLib-allocated things, so that no path that returns
// early leaks a reference or a string.
#pragma once

#include <glib-object.h>

#include <string>
#include <utility>

namespace plenora::host::gtk {

// Owns one reference to a GObject.
template <class T>
class gobject_ptr {
public:
    gobject_ptr() = default;
    // Takes over a reference the caller already owns (a "transfer full" result).
    static gobject_ptr adopt(T* object) { return gobject_ptr(object); }
    // Adds a reference of our own; a floating reference is sunk.
    static gobject_ptr retain(T* object) {
        if (object) g_object_ref_sink(object);
        return gobject_ptr(object);
    }
    gobject_ptr(gobject_ptr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    gobject_ptr& operator=(gobject_ptr&& other) noexcept {
        if (this != &other) reset(std::exchange(other.object_, nullptr));
        return *this;
    }
    gobject_ptr(const gobject_ptr&) = delete;
    gobject_ptr& operator=(const gobject_ptr&) = delete;
    ~gobject_ptr() { reset(); }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    T* release() { return std::exchange(object_, nullptr); }
    void reset(T* object = nullptr) {
        if (T* old = std::exchange(object_, object)) g_object_unref(old);
    }

private:
    explicit gobject_ptr(T* object) : object_(object) {}
    T* object_ = nullptr;
};

// Owns a GError.
class gerror_ptr {
public:
    gerror_ptr() = default;
    gerror_ptr(gerror_ptr&& other) noexcept : error_(std::exchange(other.error_, nullptr)) {}
    gerror_ptr& operator=(gerror_ptr&&) = delete;
    gerror_ptr(const gerror_ptr&) = delete;
    ~gerror_ptr() {
        if (error_) g_error_free(error_);
    }
    // For a GError** out parameter.
    GError** out() { return &error_; }
    explicit operator bool() const { return error_ != nullptr; }
    std::string message() const {
        return error_ && error_->message ? error_->message : "unknown error";
    }

private:
    GError* error_ = nullptr;
};

// Owns a string from g_malloc.
class gchar_ptr {
public:
    gchar_ptr() = default;
    explicit gchar_ptr(gchar* text) : text_(text) {}
    gchar_ptr(gchar_ptr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    gchar_ptr& operator=(gchar_ptr&& other) noexcept {
        if (this != &other) {
            g_free(text_);
            text_ = std::exchange(other.text_, nullptr);
        }
        return *this;
    }
    gchar_ptr(const gchar_ptr&) = delete;
    gchar_ptr& operator=(const gchar_ptr&) = delete;
    ~gchar_ptr() { g_free(text_); }

    const gchar* get() const { return text_; }
    explicit operator bool() const { return text_ != nullptr; }

private:
    gchar* text_ = nullptr;
};

// Owns a GBytes.
class gbytes_ptr {
public:
    explicit gbytes_ptr(GBytes* bytes) : bytes_(bytes) {}
    gbytes_ptr(gbytes_ptr&& other) noexcept : bytes_(std::exchange(other.bytes_, nullptr)) {}
    gbytes_ptr& operator=(gbytes_ptr&&) = delete;
    gbytes_ptr(const gbytes_ptr&) = delete;
    ~gbytes_ptr() {
        if (bytes_) g_bytes_unref(bytes_);
    }
    GBytes* get() const { return bytes_; }

private:
    GBytes* bytes_ = nullptr;
};

}  // namespace plenora::host::gtk
