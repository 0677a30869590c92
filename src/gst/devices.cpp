#include "gst/devices.hpp"

#include <pipewire/pipewire.h>
#include <spa/utils/string.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "gst/runtime.hpp"

namespace velnor::gst {
namespace {

/// How long the server may take to list what it has.
constexpr std::int64_t kAnswerNanos = 2'000'000'000;

void leave_out_pipewire_provider() {
  GstPluginFeature* const provider = gst_registry_lookup_feature(gst_registry_get(), "pipewiredeviceprovider");
  if (provider == nullptr) return;
  gst_plugin_feature_set_rank(provider, GST_RANK_NONE);
  gst_object_unref(provider);
}

std::string text_of(const spa_dict* props, const char* key) {
  const char* value = spa_dict_lookup(props, key);
  return value != nullptr ? value : "";
}

bool is_video_source(std::string_view media_class) {
  return media_class == "Video/Source" || media_class.starts_with("Video/Source/");
}

/// One connection to the server, on a loop of its own, for one listing. Its handlers run on the loop's thread, with
/// the loop's lock held; the caller reads what they wrote under that lock.
class Listing {
 public:
  Listing() {
    static std::once_flag started;
    std::call_once(started, [] { pw_init(nullptr, nullptr); });
    loop_ = pw_thread_loop_new("pipewire-cameras", nullptr);
    if (loop_ == nullptr) return;
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    if (context_ == nullptr || pw_thread_loop_start(loop_) != 0) return;
    running_ = true;
  }

  ~Listing() {
    if (running_) pw_thread_loop_stop(loop_);
    if (registry_ != nullptr) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    if (core_ != nullptr) pw_core_disconnect(core_);
    if (context_ != nullptr) pw_context_destroy(context_);
    if (loop_ != nullptr) pw_thread_loop_destroy(loop_);
  }

  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  std::vector<PipeWireCamera> cameras() {
    if (!running_) return {};
    pw_thread_loop_lock(loop_);
    const bool answered = ask() && wait();
    std::vector<PipeWireCamera> found = answered ? std::move(cameras_) : std::vector<PipeWireCamera>{};
    pw_thread_loop_unlock(loop_);
    return found;
  }

 private:
  /// Sends the questions: every node there is, then the answer to a sync, which comes after them all.
  bool ask() {
    core_ = pw_context_connect(context_, nullptr, 0);
    if (core_ == nullptr) return false;
    core_events_.version = PW_VERSION_CORE_EVENTS;
    core_events_.done = [](void* data, std::uint32_t id, int seq) {
      auto* self = static_cast<Listing*>(data);
      if (id != PW_ID_CORE || seq != self->sync_) return;
      self->done_ = true;
      pw_thread_loop_signal(self->loop_, false);
    };
    core_events_.error = [](void* data, std::uint32_t id, int, int, const char*) {
      auto* self = static_cast<Listing*>(data);
      if (id != PW_ID_CORE) return;
      self->lost_ = true;
      pw_thread_loop_signal(self->loop_, false);
    };
    pw_core_add_listener(core_, &core_listener_, &core_events_, this);
    registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
    if (registry_ == nullptr) return false;
    registry_events_.version = PW_VERSION_REGISTRY_EVENTS;
    registry_events_.global = [](void* data, std::uint32_t, std::uint32_t, const char* type, std::uint32_t,
                                 const spa_dict* props) {
      if (props == nullptr || std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0) return;
      if (!is_video_source(text_of(props, PW_KEY_MEDIA_CLASS))) return;
      PipeWireCamera camera{.name = text_of(props, PW_KEY_NODE_NAME),
                            .description = text_of(props, PW_KEY_NODE_DESCRIPTION),
                            .object_path = text_of(props, PW_KEY_OBJECT_PATH)};
      if (camera.description.empty()) camera.description = camera.name;
      const char* serial = spa_dict_lookup(props, PW_KEY_OBJECT_SERIAL);
      if (serial == nullptr || !spa_atou64(serial, &camera.serial, 10)) return;
      static_cast<Listing*>(data)->cameras_.push_back(std::move(camera));
    };
    pw_registry_add_listener(registry_, &registry_listener_, &registry_events_, this);
    sync_ = pw_core_sync(core_, PW_ID_CORE, 0);
    return sync_ >= 0;
  }

  bool wait() {
    timespec deadline{};
    pw_thread_loop_get_time(loop_, &deadline, kAnswerNanos);
    while (!done_ && !lost_) {
      if (pw_thread_loop_timed_wait_full(loop_, &deadline) != 0) break;
    }
    return done_ && !lost_;
  }

  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_registry* registry_ = nullptr;
  bool running_ = false;
  spa_hook core_listener_{};
  pw_core_events core_events_{};
  spa_hook registry_listener_{};
  pw_registry_events registry_events_{};
  int sync_ = -1;
  bool done_ = false;
  bool lost_ = false;
  std::vector<PipeWireCamera> cameras_;
};

}  // namespace

GstDeviceMonitor* device_monitor() {
  static GstDeviceMonitor* const monitor = []() -> GstDeviceMonitor* {
    if (!init()) return nullptr;
    leave_out_pipewire_provider();
    GstDeviceMonitor* made = gst_device_monitor_new();
    for (const char* kind : {"Audio/Source", "Audio/Sink", "Video/Source"}) {
      gst_device_monitor_add_filter(made, kind, nullptr);
    }
    if (gst_device_monitor_start(made)) return made;
    gst_object_unref(made);
    return nullptr;
  }();
  return monitor;
}

std::vector<PipeWireCamera> pipewire_cameras() { return Listing().cameras(); }

Result<Element> open_pipewire_camera(const PipeWireCamera& camera) {
  TRY(init());
  Element source = Element::retain(gst_element_factory_make("pipewiresrc", nullptr));
  if (!source) return fail("GStreamer has no pipewiresrc: is gstreamer1.0-pipewire installed?");
  g_object_set(source.get(), "target-object", std::to_string(camera.serial).c_str(), nullptr);
  return source;
}

}  // namespace velnor::gst
