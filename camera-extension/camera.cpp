#include "camera.hpp"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/utils/result.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "camera_ext/camera_ids.hpp"
#include "log.hpp"
#include "producers.hpp"
#include "stream_params.hpp"

namespace velnor::camera_service {
namespace {

using std::chrono::system_clock;

constexpr auto kFreshWindow = std::chrono::duration<double>(5.0);
constexpr std::int64_t kTickNanos = 1'000'000'000 / 30;
/// How often the service looks for a free v4l2loopback device while it writes to none.
constexpr long kLoopbackLookSeconds = 2;
/// What the sink asks of its producer: a queue of four buffers, of which one is enough to start.
constexpr int kSinkQueueSize = 4;
constexpr int kSinkStartupBuffers = 1;

/// The node's own properties: who made the camera, what it is, and the identities of the device and the stream.
pw_properties* node_properties(bool output) {
  pw_properties* props = pw_properties_new(
      PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, output ? "Capture" : "Playback", PW_KEY_MEDIA_ROLE, "Camera",
      PW_KEY_MEDIA_CLASS, output ? "Video/Source" : "Video/Sink", PW_KEY_NODE_NAME,
      std::string(output ? camera_ext::kOutputStreamName : camera_ext::kSinkStreamName).c_str(),
      PW_KEY_NODE_DESCRIPTION, std::string(output ? camera_ext::kDeviceName : camera_ext::kSinkStreamName).c_str(),
      PW_KEY_DEVICE_VENDOR_NAME, std::string(camera_ext::kManufacturer).c_str(), PW_KEY_DEVICE_PRODUCT_NAME,
      std::string(camera_ext::kDeviceName).c_str(), PW_KEY_DEVICE_BUS, "virtual", camera_ext::kUidProperty,
      std::string(camera_ext::kDeviceUid).c_str(), camera_ext::kStreamUidProperty,
      std::string(output ? camera_ext::kOutputStreamUid : camera_ext::kSinkStreamUid).c_str(), nullptr);
  pw_properties_set(props, "velnor.frame.duration", "1/30");
  if (!output) {
    pw_properties_setf(props, "velnor.sink.queue-size", "%d", kSinkQueueSize);
    pw_properties_setf(props, "velnor.sink.startup-buffers", "%d", kSinkStartupBuffers);
  }
  return props;
}

}  // namespace

struct Camera::Parts {
  spa_hook output_listener{};
  spa_hook sink_listener{};
  spa_hook registry_listener{};
  pw_stream_events output_events{};
  pw_stream_events sink_events{};
  pw_registry_events registry_events{};
};

Camera::Camera(pw_loop* loop, pw_core* core, std::filesystem::path feeder)
    : loop_(loop), core_(core), feeder_(std::move(feeder)), parts_(new Parts) {
  registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
  parts_->registry_events.version = PW_VERSION_REGISTRY_EVENTS;
  parts_->registry_events.global = [](void* self, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                                      const spa_dict* props) {
    static_cast<Camera*>(self)->on_global(id, type, props);
  };
  parts_->registry_events.global_remove = [](void* self, std::uint32_t id) {
    static_cast<Camera*>(self)->on_global_removed(id);
  };
  pw_registry_add_listener(registry_, &parts_->registry_listener, &parts_->registry_events, this);

  timer_ = pw_loop_add_timer(loop_, [](void* self, std::uint64_t) { static_cast<Camera*>(self)->tick(); }, this);
  make_streams();
  loopback_timer_ = pw_loop_add_timer(
      loop_, [](void* self, std::uint64_t) { static_cast<Camera*>(self)->look_for_loopback(); }, this);
  timespec now{0, 1};
  timespec interval{kLoopbackLookSeconds, 0};
  pw_loop_update_timer(loop_, loopback_timer_, &now, &interval, false);
}

Camera::~Camera() {
  release_sink_frame();
  // The streams tell of their last change of state as they go, and that stops the timer.
  if (sink_) pw_stream_destroy(sink_);
  if (output_) pw_stream_destroy(output_);
  if (timer_) pw_loop_destroy_source(loop_, timer_);
  if (loopback_timer_) pw_loop_destroy_source(loop_, loopback_timer_);
  spa_hook_remove(&parts_->registry_listener);
  if (registry_) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
  delete parts_;
}

void Camera::make_streams() {
  output_ = pw_stream_new(core_, std::string(camera_ext::kOutputStreamName).c_str(), node_properties(true));
  sink_ = pw_stream_new(core_, std::string(camera_ext::kSinkStreamName).c_str(), node_properties(false));
  if (!output_ || !sink_) {
    say(Level::fault, "failed to add streams: {} — camera disabled", spa_strerror(-errno));
    return;
  }

  parts_->output_events.version = PW_VERSION_STREAM_EVENTS;
  parts_->output_events.state_changed = [](void* self, pw_stream_state, pw_stream_state state, const char*) {
    static_cast<Camera*>(self)->on_output_state(state);
  };
  parts_->output_events.param_changed = [](void* self, std::uint32_t id, const spa_pod* param) {
    if (id == SPA_PARAM_Format) static_cast<Camera*>(self)->on_output_format(param);
  };
  parts_->output_events.process = [](void* self) { static_cast<Camera*>(self)->send_frame(); };
  pw_stream_add_listener(output_, &parts_->output_listener, &parts_->output_events, this);

  parts_->sink_events.version = PW_VERSION_STREAM_EVENTS;
  parts_->sink_events.state_changed = [](void* self, pw_stream_state, pw_stream_state state, const char*) {
    static_cast<Camera*>(self)->on_sink_state(state);
  };
  parts_->sink_events.param_changed = [](void* self, std::uint32_t id, const spa_pod* param) {
    if (id == SPA_PARAM_Format) static_cast<Camera*>(self)->on_sink_format(param);
  };
  parts_->sink_events.process = [](void* self) { static_cast<Camera*>(self)->consume(); };
  pw_stream_add_listener(sink_, &parts_->sink_listener, &parts_->sink_events, this);

  ParamBuilder output_params;
  const spa_pod* output_format = output_params.video_format(SPA_PARAM_EnumFormat);
  // The camera paces itself with its own timer, so its node drives the graph that reads it.
  int status = pw_stream_connect(output_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                                 static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS),
                                 &output_format, 1);
  if (status < 0) {
    say(Level::fault, "failed to add streams: {} — camera disabled", spa_strerror(status));
    return;
  }
  ParamBuilder sink_params;
  const spa_pod* sink_format = sink_params.video_format(SPA_PARAM_EnumFormat);
  // The sink waits for its producer to link to it, and follows that producer's pace.
  status = pw_stream_connect(sink_, PW_DIRECTION_INPUT, PW_ID_ANY, PW_STREAM_FLAG_MAP_BUFFERS, &sink_format, 1);
  if (status < 0) {
    say(Level::fault, "failed to add streams: {} — camera disabled", spa_strerror(status));
    return;
  }
  vending_ = true;
}

void Camera::on_output_state(int state) {
  const bool streaming = state == PW_STREAM_STATE_STREAMING;
  if (streaming == output_streaming_) return;
  output_streaming_ = streaming;
  keep_time(streaming);
}

void Camera::keep_time(bool at_once) {
  const bool wanted = output_streaming_ || loopback_.is_open();
  if (wanted == ticking_ && !at_once) return;
  ticking_ = wanted;
  if (wanted) {
    // The first frame goes out at once, then one every 1/30 s.
    timespec first{0, 1};
    timespec interval{0, kTickNanos};
    pw_loop_update_timer(loop_, timer_, &first, &interval, false);
  } else {
    pw_loop_update_timer(loop_, timer_, nullptr, nullptr, false);
  }
}

void Camera::look_for_loopback() {
  if (!vending_ || loopback_.is_open() || !loopback_.find()) return;
  say(Level::info, "writing frames to the v4l2loopback device {} too", loopback_.path().string());
  keep_time(false);
}

void Camera::on_output_format(const spa_pod* format) {
  if (format == nullptr) return;
  ParamBuilder params;
  const spa_pod* buffers = params.buffers(8, 2, 8);
  pw_stream_update_params(output_, &buffers, 1);
}

void Camera::tick() {
  if (loopback_.is_open()) {
    const Picture shown = picture();
    if (!loopback_.write(shown.pixels, shown.bytes_per_row)) keep_time(false);
  }
  if (output_streaming_) pw_stream_trigger_process(output_);
}

Camera::Picture Camera::picture() {
  if (latest_sink_ != nullptr && system_clock::now() - latest_sink_at_ < kFreshWindow) {
    const spa_data& in = latest_sink_->buffer->datas[0];
    return {static_cast<const std::uint8_t*>(in.data) + in.chunk->offset, std::size_t(in.chunk->stride)};
  }
  const int stride = static_cast<int>(frame_pipe_row_bytes());
  return {placeholder_.frame(kFrameWidth, kFrameHeight, stride).data(), std::size_t(stride)};
}

void Camera::send_frame() {
  pw_buffer* buffer = pw_stream_dequeue_buffer(output_);
  if (buffer == nullptr) {
    say(Level::error, "pixel buffer pool exhausted ({})", -errno);
    return;
  }
  spa_data& data = buffer->buffer->datas[0];
  const int stride = static_cast<int>(frame_pipe_row_bytes());
  if (data.data == nullptr || data.maxsize < std::uint32_t(stride) * kFrameHeight) {
    say(Level::error, "sample buffer create failed ({})", -EINVAL);
    pw_stream_queue_buffer(output_, buffer);
    return;
  }
  auto* out = static_cast<std::uint8_t*>(data.data);
  const Picture shown = picture();
  if (shown.bytes_per_row == std::size_t(stride)) {
    std::memcpy(out, shown.pixels, std::size_t(stride) * kFrameHeight);
  } else {
    const std::size_t row = std::min<std::size_t>(shown.bytes_per_row, stride);
    for (std::uint32_t y = 0; y < kFrameHeight; ++y) {
      std::memcpy(out + y * stride, shown.pixels + y * shown.bytes_per_row, row);
    }
  }
  ++frame_index_;
  data.chunk->offset = 0;
  data.chunk->stride = stride;
  data.chunk->size = stride * kFrameHeight;
  pw_stream_queue_buffer(output_, buffer);
}

void Camera::on_sink_state(int state) {
  // The sink's node id is known from its first state on, and links into it may already have been announced.
  review_producers();
  const bool started = state == PW_STREAM_STATE_STREAMING;
  if (started == sink_started_) return;
  sink_started_ = started;
  if (!started) {
    release_sink_frame();
    say(Level::info, "sink producer stopped");
  } else if (authorized_.empty()) {
    say(Level::error, "sink started without an authorized client");
  } else {
    say(Level::info, "sink producer started");
  }
}

void Camera::on_sink_format(const spa_pod* format) {
  sink_format_ok_ = false;
  if (format == nullptr) return;
  spa_video_info_raw info{};
  std::uint32_t media_type = 0;
  std::uint32_t media_subtype = 0;
  if (spa_format_parse(format, &media_type, &media_subtype) < 0 || media_type != SPA_MEDIA_TYPE_video ||
      media_subtype != SPA_MEDIA_SUBTYPE_raw || spa_format_video_raw_parse(format, &info) < 0) {
    return;
  }
  sink_format_ok_ =
      info.format == SPA_VIDEO_FORMAT_BGRA && info.size.width == kFrameWidth && info.size.height == kFrameHeight;
  if (!sink_format_ok_ && !logged_sink_mismatch_) {
    logged_sink_mismatch_ = true;
    say(Level::error, "sink frame has wrong geometry/format ({}x{}) — dropped", info.size.width, info.size.height);
  }
  ParamBuilder params;
  const spa_pod* buffers = params.buffers(kSinkQueueSize, 2, kSinkQueueSize);
  pw_stream_update_params(sink_, &buffers, 1);
}

void Camera::consume() {
  // Only the newest frame matters: take every buffer that waits, and keep the last good one.
  while (pw_buffer* buffer = pw_stream_dequeue_buffer(sink_)) {
    const spa_data& data = buffer->buffer->datas[0];
    const bool whole =
        data.data != nullptr && data.chunk->stride >= std::int32_t(frame_pipe_row_bytes()) &&
        std::uint64_t(data.chunk->offset) + std::uint64_t(data.chunk->stride) * kFrameHeight <= data.maxsize;
    if (!whole && !logged_sink_mismatch_ && data.data != nullptr) {
      logged_sink_mismatch_ = true;
      say(Level::error, "sink frame has wrong geometry/format ({}x{}) — dropped", data.chunk->stride / 4,
          data.chunk->stride > 0 ? data.chunk->size / data.chunk->stride : 0);
    }
    if (!whole || !sink_format_ok_ || !may_consume()) {
      pw_stream_queue_buffer(sink_, buffer);
      continue;
    }
    release_sink_frame();
    latest_sink_ = buffer;
    latest_sink_at_ = system_clock::now();
  }
}

void Camera::release_sink_frame() {
  if (latest_sink_ != nullptr) pw_stream_queue_buffer(sink_, std::exchange(latest_sink_, nullptr));
}

bool Camera::may_consume() const { return !authorized_.empty() && refused_.empty(); }

void Camera::on_global(std::uint32_t id, const char* type, const spa_dict* props) {
  if (props == nullptr) return;
  const auto number = [&](const char* key) -> std::optional<std::uint32_t> {
    const char* text = spa_dict_lookup(props, key);
    std::uint32_t value = 0;
    if (text == nullptr || !spa_atou32(text, &value, 10)) return std::nullopt;
    return value;
  };
  if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
    if (const auto pid = parse_pid(spa_dict_lookup(props, PW_KEY_SEC_PID))) client_pids_[id] = *pid;
  } else if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
    if (const auto client = number(PW_KEY_CLIENT_ID)) node_clients_[id] = *client;
  } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
    const auto output = number(PW_KEY_LINK_OUTPUT_NODE);
    const auto input = number(PW_KEY_LINK_INPUT_NODE);
    if (!output || !input) return;
    links_[id] = {*output, *input};
    review_producers();
  }
}

void Camera::on_global_removed(std::uint32_t id) {
  client_pids_.erase(id);
  node_clients_.erase(id);
  if (links_.erase(id) == 0) return;
  refused_.erase(id);
  if (authorized_.erase(id) > 0 && authorized_.empty()) release_sink_frame();
}

void Camera::review_producers() {
  const std::uint32_t sink = pw_stream_get_node_id(sink_);
  if (sink == SPA_ID_INVALID) return;
  for (const auto& [id, link] : links_) {
    if (link.input_node != sink || authorized_.contains(id) || refused_.contains(id)) continue;
    std::optional<pid_t> pid;
    if (const auto client = node_clients_.find(link.output_node); client != node_clients_.end()) {
      if (const auto found = client_pids_.find(client->second); found != client_pids_.end()) pid = found->second;
    }
    if (pid && runs_program(*pid, feeder_)) {
      authorized_.insert(id);
      say(Level::info, "sink producer authorized (pid {})", *pid);
      continue;
    }
    // Anything a call shows must come from the host's own feeder, so another program's link is cut at once.
    refused_.insert(id);
    release_sink_frame();
    say(Level::error, "refused a sink producer that is not the installed feeder (pid {})",
        pid ? std::to_string(*pid) : std::string("unknown"));
    pw_registry_destroy(registry_, id);
  }
}

}  // namespace velnor::camera_service
