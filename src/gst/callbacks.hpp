#pragma once

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include "base/utility.hpp"

/// Lambdas as GStreamer callbacks. Each runs on GStreamer's threads and is kept until the object that it is attached to
/// goes. It must therefore own what it uses, but never that object, which would then keep itself alive.
namespace velnor::gst {

namespace detail {

template <class T>
void destroy(gpointer data) {
  delete static_cast<T*>(data);
}

template <class Handler, class Return, class... Args>
GCallback trampoline(Return (Handler::*)(Args...) const) {
  return G_CALLBACK(+[](Args... args, gpointer data) -> Return { return (*static_cast<Handler*>(data))(args...); });
}

template <class Probe>
void add_probe(GstPad* pad, GstPadProbeType type, Probe probe) {
  gst_pad_add_probe(
      pad, type, [](GstPad*, GstPadProbeInfo* info, gpointer data) { return (*static_cast<Probe*>(data))(info); },
      new Probe(std::move(probe)), destroy<Probe>);
}

}  // namespace detail

/// The handler's parameters are the signal's, starting with the object that emits it.
template <class Handler>
void connect(gpointer object, const char* signal, Handler handler) {
  g_signal_connect_data(
      object, signal, detail::trampoline(&Handler::operator()), new Handler(std::move(handler)),
      [](gpointer data, GClosure*) { detail::destroy<Handler>(data); }, GConnectFlags{});
}

/// Shows `handler` each buffer that passes the pad.
template <class Handler>
void on_buffer(GstPad* pad, Handler handler) {
  detail::add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, [handler = std::move(handler)](GstPadProbeInfo* info) {
    handler(gst_pad_probe_info_get_buffer(info));
    return GST_PAD_PROBE_OK;
  });
}

/// Shows `handler` each buffer that comes to the pad; it passes on only while the handler returns true.
template <class Handler>
void gate_buffers(GstPad* pad, Handler handler) {
  detail::add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, [handler = std::move(handler)](GstPadProbeInfo* info) mutable {
    return handler(gst_pad_probe_info_get_buffer(info)) ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
  });
}

/// The same, and of those the handler lets pass, at most `per_second` each second, by the steady clock. It stands for
/// `videorate drop-only=true max-rate=N`, which asserts and aborts the process on a buffer without a duration, as
/// decoded RTP video can have.
template <class Handler>
void gate_buffers(GstPad* pad, std::uint32_t per_second, Handler handler) {
  using Clock = std::chrono::steady_clock;
  const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / std::max(per_second, 1U);
  // A pad's buffers come on one streaming thread at a time.
  gate_buffers(pad, [handler = std::move(handler), interval, next = Clock::time_point{}](GstBuffer* buffer) mutable {
    if (!handler(buffer)) return false;
    const auto now = Clock::now();
    if (now < next) return false;
    next = std::max(next + interval, now);
    return true;
  });
}

/// Calls `handler` with each sample that an appsink takes. A sink that has none to give has reached its end.
template <class Handler>
void on_sample(GstElement* appsink, Handler handler) {
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = [](GstAppSink* sink, gpointer data) -> GstFlowReturn {
    const Handle<GstSample, gst_sample_unref> sample(gst_app_sink_pull_sample(sink));
    if (!sample) return GST_FLOW_EOS;
    (*static_cast<Handler*>(data))(sample.get());
    return GST_FLOW_OK;
  };
  gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, new Handler(std::move(handler)),
                             detail::destroy<Handler>);
}

/// Shows `handler` each custom event called `name` that travels upstream through the pad. The event travels on only
/// when the handler returns true.
template <class Handler>
void on_upstream_event(GstPad* pad, const char* name, Handler handler) {
  detail::add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM,
                    [name, handler = std::move(handler)](GstPadProbeInfo* info) {
                      GstEvent* event = gst_pad_probe_info_get_event(info);
                      return !gst_event_has_name(event, name) || handler(event) ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
                    });
}

/// A promise that calls `handler` with itself once it is settled.
template <class Handler>
auto make_promise(Handler handler) {
  return Handle<GstPromise, gst_promise_unref>(gst_promise_new_with_change_func(
      [](GstPromise* promise, gpointer data) { (*static_cast<Handler*>(data))(promise); },
      new Handler(std::move(handler)), detail::destroy<Handler>));
}

}  // namespace velnor::gst
