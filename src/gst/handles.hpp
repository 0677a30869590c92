#pragma once

#include <gst/gst.h>

#include <memory>
#include <string_view>

#include "base/glib.hpp"

/// Owning types for GStreamer's handles, and the few calls that every pipeline makes on them.
namespace velnor::gst {

using Element = glib::Object<GstElement>;
using Pad = glib::Object<GstPad>;
using Buffer = Handle<GstBuffer, gst_buffer_unref>;
using Caps = Handle<GstCaps, gst_caps_unref>;

inline Pad static_pad(const Element& element, const char* name) {
  return Pad::adopt(gst_element_get_static_pad(element.get(), name));
}

/// `T` must be the property's own C type.
template <class T>
T property(gpointer object, const char* name) {
  T value{};
  g_object_get(object, name, &value, nullptr);
  return value;
}

/// A read-only buffer over `bytes`, with no copy. It keeps `owner` alive until GStreamer is done with it.
Buffer wrap_bytes(const void* bytes, std::size_t size, std::shared_ptr<const void> owner);

/// Hands a buffer to an appsrc. Never blocks.
GstFlowReturn push(const Element& appsrc, Buffer buffer);

}  // namespace velnor::gst
