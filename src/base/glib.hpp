#pragma once

#include <glib-object.h>

#include <string>
#include <utility>

#include "base/result.hpp"
#include "base/utility.hpp"

/// Owning types for GLib's handles. A library that includes this links `PkgConfig::glib` itself.
namespace velnor::glib {

/// One counted reference. `adopt` takes over a reference that the caller owns; `retain` adds one.
template <class T, auto AddRef, auto Release>
class Ref {
 public:
  Ref() = default;
  static Ref adopt(T* pointer) { return Ref(pointer); }
  static Ref retain(T* pointer) {
    if (pointer != nullptr) AddRef(pointer);
    return Ref(pointer);
  }

  Ref(const Ref& other) : Ref(retain(other.pointer_)) {}
  Ref(Ref&& other) noexcept : pointer_(other.release()) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~Ref() {
    if (pointer_ != nullptr) Release(pointer_);
  }

  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  [[nodiscard]] T* release() { return std::exchange(pointer_, nullptr); }

 private:
  explicit Ref(T* pointer) : pointer_(pointer) {}

  T* pointer_ = nullptr;
};

/// `retain` claims a floating reference, so it is the way to own a new widget, element or variant.
template <class T>
using Object = Ref<T, g_object_ref_sink, g_object_unref>;
using Variant = Ref<GVariant, g_variant_ref_sink, g_variant_unref>;
using String = Handle<gchar, g_free>;

/// Copies and frees a string that a call handed over. Null gives the empty text.
inline std::string take_string(gchar* text) {
  const String owned(text);
  return owned ? owned.get() : "";
}

/// Receives a call's `GError`: `if (!g_call(error.out())) return error.fail();`
class ErrorSlot {
 public:
  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  ~ErrorSlot() { g_clear_error(&error_); }

  GError** out() {
    g_clear_error(&error_);
    return &error_;
  }
  const GError* get() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }
  std::string message() const { return error_ != nullptr ? error_->message : "unknown error"; }
  std::unexpected<Error> fail() const { return std::unexpected(Error(message())); }

 private:
  GError* error_ = nullptr;
};

}  // namespace velnor::glib
