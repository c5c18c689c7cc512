#pragma once
// Owners of GLib's reference-counted objects and allocated strings, so that
// no code pairs a ref with an unref by hand.

#include <glib-object.h>
#include <glib.h>

#include <utility>

namespace pilvar::desktop::gtk {

// A reference to a GObject (or any type whose unref is g_object_unref):
// copying takes another reference, destruction drops one.
template <class T>
class GPtr final {
 public:
  GPtr() = default;
  // Takes over a reference the caller owns.
  static GPtr adopt(T* object) {
    GPtr ptr;
    ptr.object_ = object;
    return ptr;
  }
  // Takes a new reference of an object someone else owns.
  static GPtr share(T* object) {
    if (object) g_object_ref(object);
    return adopt(object);
  }
  GPtr(const GPtr& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GPtr(GPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GPtr& operator=(GPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GPtr() {
    if (object_) g_object_unref(object_);
  }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

// A string GLib allocated, freed with g_free.
class GText final {
 public:
  explicit GText(gchar* text = nullptr) : text_(text) {}
  GText(const GText&) = delete;
  GText& operator=(const GText&) = delete;
  GText(GText&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
  ~GText() { g_free(text_); }
  const gchar* get() const { return text_; }
  explicit operator bool() const { return text_ != nullptr; }

 private:
  gchar* text_;
};

// A GError, freed with g_error_free.
class GErrorOwner final {
 public:
  GErrorOwner() = default;
  GErrorOwner(const GErrorOwner&) = delete;
  GErrorOwner& operator=(const GErrorOwner&) = delete;
  ~GErrorOwner() {
    if (error_) g_error_free(error_);
  }
  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }
  const char* message() const { return error_ ? error_->message : ""; }

 private:
  GError* error_ = nullptr;
};

}  // namespace pilvar::desktop::gtk
