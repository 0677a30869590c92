#include "gst/handles.hpp"

#include <gst/app/gstappsrc.h>

#include "gst/callbacks.hpp"

namespace velnor::gst {

Buffer wrap_bytes(const void* bytes, std::size_t size, std::shared_ptr<const void> owner) {
  using Owner = std::shared_ptr<const void>;
  return Buffer(gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<void*>(bytes), size, 0, size,
                                            new Owner(std::move(owner)), detail::destroy<Owner>));
}

GstFlowReturn push(const Element& appsrc, Buffer buffer) {
  return gst_app_src_push_buffer(GST_APP_SRC(appsrc.get()), buffer.release());
}

}  // namespace velnor::gst
