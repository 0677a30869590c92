#include "sound_server.hpp"

#include <pipewire/pipewire.h>
#include <spa/utils/result.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "camera_ext/camera_ids.hpp"
#include "lines.hpp"
#include "stream_params.hpp"

namespace velnor::camera_feeder {
namespace {

using camera_service::frame_pipe_row_bytes;
using camera_service::kFrameHeight;
using camera_service::ParamBuilder;

constexpr int kFullDropsAllowed = 150;
/// How long a question to the server, or a new stream's set-up, may take.
constexpr std::int64_t kAnswerNanos = 2'000'000'000;

/// Unlocks the loop's lock when it goes; every call into the server happens under it.
class Locked {
 public:
  explicit Locked(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
  ~Locked() { pw_thread_loop_unlock(loop_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  pw_thread_loop* loop_;
};

/// Waits, with the lock held, until `done` or the deadline.
bool wait_until(pw_thread_loop* loop, const auto& done) {
  timespec deadline{};
  pw_thread_loop_get_time(loop, &deadline, kAnswerNanos);
  while (!done()) {
    if (pw_thread_loop_timed_wait_full(loop, &deadline) != 0) return done();
  }
  return true;
}

std::string text_of(const spa_dict* props, const char* key) {
  const char* value = spa_dict_lookup(props, key);
  return value ? value : "";
}

std::optional<std::uint32_t> number_of(const spa_dict* props, const char* key) {
  std::uint32_t value = 0;
  const char* text = spa_dict_lookup(props, key);
  if (text == nullptr || !spa_atou32(text, &value, 10)) return std::nullopt;
  return value;
}

}  // namespace

struct SoundServer::Parts {
  spa_hook core_listener{};
  pw_core_events core_events{};
  bool lost = false;
  int last_sync = -1;
  int synced = -2;
};

std::unique_ptr<SoundServer> SoundServer::connect() {
  pw_init(nullptr, nullptr);
  std::unique_ptr<SoundServer> server(new SoundServer);
  server->parts_ = std::make_unique<Parts>();
  server->loop_ = pw_thread_loop_new("camera-feeder", nullptr);
  if (server->loop_ == nullptr) return nullptr;
  server->context_ = pw_context_new(pw_thread_loop_get_loop(server->loop_), nullptr, 0);
  if (server->context_ == nullptr || pw_thread_loop_start(server->loop_) != 0) return nullptr;

  const Locked locked(server->loop_);
  server->core_ = pw_context_connect(server->context_, nullptr, 0);
  if (server->core_ == nullptr) return nullptr;
  Parts& parts = *server->parts_;
  parts.core_events.version = PW_VERSION_CORE_EVENTS;
  parts.core_events.done = [](void* data, std::uint32_t id, int seq) {
    auto* self = static_cast<SoundServer*>(data);
    if (id != PW_ID_CORE) return;
    self->parts_->synced = seq;
    pw_thread_loop_signal(self->loop_, false);
  };
  parts.core_events.error = [](void* data, std::uint32_t id, int, int res, const char*) {
    auto* self = static_cast<SoundServer*>(data);
    if (id != PW_ID_CORE || res != -EPIPE) return;
    self->parts_->lost = true;
    pw_thread_loop_signal(self->loop_, false);
  };
  pw_core_add_listener(server->core_, &parts.core_listener, &parts.core_events, server.get());
  return server;
}

SoundServer::~SoundServer() {
  if (loop_) pw_thread_loop_stop(loop_);
  if (core_) pw_core_disconnect(core_);
  if (context_) pw_context_destroy(context_);
  if (loop_) pw_thread_loop_destroy(loop_);
}

bool SoundServer::lost() const {
  const Locked locked(loop_);
  return parts_->lost;
}

std::vector<NodeInfo> SoundServer::nodes() {
  struct Scan {
    std::vector<NodeInfo> nodes;
    spa_hook listener{};
    pw_registry_events events{};
  } scan;
  const Locked locked(loop_);
  if (parts_->lost) return {};
  auto* registry = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
  if (registry == nullptr) return {};
  scan.events.version = PW_VERSION_REGISTRY_EVENTS;
  scan.events.global = [](void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                          const spa_dict* props) {
    if (props == nullptr || std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0) return;
    static_cast<Scan*>(data)->nodes.push_back({
        .id = id,
        .serial = number_of(props, PW_KEY_OBJECT_SERIAL).value_or(0),
        .client = number_of(props, PW_KEY_CLIENT_ID),
        .name = text_of(props, PW_KEY_NODE_NAME),
        .description = text_of(props, PW_KEY_NODE_DESCRIPTION),
        .media_class = text_of(props, PW_KEY_MEDIA_CLASS),
        .device_uid = text_of(props, camera_ext::kUidProperty),
    });
  };
  pw_registry_add_listener(registry, &scan.listener, &scan.events, &scan);
  // Every global already there is announced before the answer to this.
  const int sync = pw_core_sync(core_, PW_ID_CORE, 0);
  const bool answered = wait_until(loop_, [&] { return parts_->synced == sync || parts_->lost; });
  spa_hook_remove(&scan.listener);
  pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
  if (!answered || parts_->lost) return {};
  return std::move(scan.nodes);
}

struct SinkConnection::Parts {
  spa_hook listener{};
  pw_stream_events events{};
  pw_stream_state state = PW_STREAM_STATE_UNCONNECTED;
  int buffers = 0;
};

SinkConnection::SinkConnection(SoundServer& server) : server_(server), parts_(std::make_unique<Parts>()) {}

std::unique_ptr<SinkConnection> SinkConnection::create(SoundServer& server, const NodeInfo& device,
                                                       const NodeInfo& sink) {
  std::unique_ptr<SinkConnection> connection(new SinkConnection(server));
  connection->device_id_ = device.id;
  const Locked locked(server.loop());

  // Aimed at the sink alone: when the sink goes, the stream is left unlinked rather than moved to another.
  pw_properties* props = pw_properties_new(
      PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE, "Camera", PW_KEY_NODE_NAME,
      std::string(camera_ext::kFeederProgram).c_str(), PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
  pw_properties_setf(props, PW_KEY_TARGET_OBJECT, "%u", sink.serial);
  connection->stream_ = pw_stream_new(server.core(), std::string(camera_ext::kFeederProgram).c_str(), props);
  if (connection->stream_ == nullptr) {
    say("pw_stream_new failed ({})", -errno);
    return nullptr;
  }
  Parts& parts = *connection->parts_;
  parts.events.version = PW_VERSION_STREAM_EVENTS;
  parts.events.state_changed = [](void* data, pw_stream_state, pw_stream_state state, const char*) {
    auto* self = static_cast<SinkConnection*>(data);
    self->parts_->state = state;
    pw_thread_loop_signal(self->server_.loop(), false);
  };
  parts.events.param_changed = [](void* data, std::uint32_t id, const spa_pod* param) {
    auto* self = static_cast<SinkConnection*>(data);
    if (id != SPA_PARAM_Format || param == nullptr) return;
    ParamBuilder params;
    const spa_pod* buffers = params.buffers(4, 2, 8);
    pw_stream_update_params(self->stream_, &buffers, 1);
  };
  parts.events.add_buffer = [](void* data, pw_buffer*) {
    auto* self = static_cast<SinkConnection*>(data);
    ++self->parts_->buffers;
    pw_thread_loop_signal(self->server_.loop(), false);
  };
  parts.events.remove_buffer = [](void* data, pw_buffer*) { --static_cast<SinkConnection*>(data)->parts_->buffers; };
  pw_stream_add_listener(connection->stream_, &parts.listener, &parts.events, connection.get());

  ParamBuilder params;
  const spa_pod* format = params.video_format(SPA_PARAM_EnumFormat);
  // The feeder's frames set the pace, so its stream drives the sink.
  const int status = pw_stream_connect(
      connection->stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS),
      &format, 1);
  if (status < 0) {
    say("pw_stream_connect failed ({})", status);
    return nullptr;
  }
  const bool ready = wait_until(server.loop(), [&] {
    return (parts.state == PW_STREAM_STATE_STREAMING && parts.buffers > 0) || parts.state == PW_STREAM_STATE_ERROR;
  });
  if (!ready || parts.state == PW_STREAM_STATE_ERROR) {
    say("pixel buffer pool create failed");
    return nullptr;
  }
  return connection;
}

SinkConnection::~SinkConnection() {
  if (stream_ == nullptr) return;
  const Locked locked(server_.loop());
  pw_stream_disconnect(stream_);
  pw_stream_destroy(stream_);
}

bool SinkConnection::send(std::span<const std::uint8_t> pixels, std::uint32_t bytes_per_row) {
  const Locked locked(server_.loop());
  pw_buffer* buffer = pw_stream_dequeue_buffer(stream_);
  if (buffer == nullptr) return ++full_drops_ < kFullDropsAllowed;
  full_drops_ = 0;

  spa_data& data = buffer->buffer->datas[0];
  const std::uint32_t stride = frame_pipe_row_bytes();
  std::uint32_t size = 0;
  if (data.data != nullptr && data.maxsize >= stride * kFrameHeight) {
    const std::size_t row = std::min(bytes_per_row, stride);
    auto* to = static_cast<std::uint8_t*>(data.data);
    for (std::uint32_t y = 0; y < kFrameHeight; ++y) {
      std::memcpy(to + std::size_t{y} * stride, pixels.data() + std::size_t{y} * bytes_per_row, row);
    }
    size = stride * kFrameHeight;
  }
  data.chunk->offset = 0;
  data.chunk->stride = static_cast<std::int32_t>(stride);
  data.chunk->size = size;
  if (pw_stream_queue_buffer(stream_, buffer) < 0) {
    // Refused: the frame is lost, and a sink that refuses every frame is no better than one that takes none.
    return ++full_drops_ < kFullDropsAllowed;
  }
  pw_stream_trigger_process(stream_);
  return true;
}

void SinkConnection::nudge() {
  const Locked locked(server_.loop());
  pw_stream_trigger_process(stream_);
}

}  // namespace velnor::camera_feeder
