#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "loopback.hpp"
#include "placeholder.hpp"

struct pw_buffer;
struct pw_core;
struct pw_loop;
struct pw_registry;
struct pw_stream;
struct spa_dict;
struct spa_pod;
struct spa_source;

namespace velnor::camera_service {

/// The virtual camera on the sound server: the node "Velnor Camera" that camera programs read, and beside it the node
/// "Velnor.Video.Sink" that the feeder writes into. While anyone watches, a frame goes out every 1/30 s: the latest
/// frame of the sink while it is under five seconds old, else the placeholder. Only the installed feeder may write into
/// the sink; any other producer's link is refused. Where a v4l2loopback device is free, every frame goes there too, for
/// as long as the service runs: V4L2 readers can't tell the camera that they want to watch.
///
/// Everything runs on the one thread of `loop`: the streams' callbacks, the frame timer and the registry.
class Camera {
 public:
  Camera(pw_loop* loop, pw_core* core, std::filesystem::path feeder);
  ~Camera();
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  /// False when a stream could not be made; what failed has been logged.
  bool vending() const { return vending_; }

 private:
  struct Parts;
  struct Link {
    std::uint32_t output_node = 0;
    std::uint32_t input_node = 0;
  };

  void make_streams();
  void on_output_state(int state);
  void on_output_format(const spa_pod* format);
  /// Runs the frame timer while anyone may watch: a reader of the node, or of the loopback device. `at_once` sends the
  /// next frame now.
  void keep_time(bool at_once);
  void tick();
  void look_for_loopback();
  /// What this tick shows: the fresh sink frame or the placeholder, 720 rows `bytes_per_row` apart.
  struct Picture {
    const std::uint8_t* pixels;
    std::size_t bytes_per_row;
  };
  Picture picture();
  void send_frame();
  void on_sink_state(int state);
  void on_sink_format(const spa_pod* format);
  void consume();
  void release_sink_frame();

  void on_global(std::uint32_t id, const char* type, const spa_dict* props);
  void on_global_removed(std::uint32_t id);
  /// Looks at every link into the sink afresh: authorizes the feeder's and refuses the others.
  void review_producers();
  bool may_consume() const;

  pw_loop* loop_;
  pw_core* core_;
  std::filesystem::path feeder_;
  Parts* parts_;
  bool vending_ = false;

  pw_stream* output_ = nullptr;
  spa_source* timer_ = nullptr;
  bool ticking_ = false;
  bool output_streaming_ = false;
  Loopback loopback_;
  spa_source* loopback_timer_ = nullptr;
  std::uint64_t frame_index_ = 0;
  Placeholder placeholder_;

  pw_stream* sink_ = nullptr;
  bool sink_started_ = false;
  bool sink_format_ok_ = false;
  pw_buffer* latest_sink_ = nullptr;
  std::chrono::system_clock::time_point latest_sink_at_{};
  bool logged_sink_mismatch_ = false;

  pw_registry* registry_ = nullptr;
  std::map<std::uint32_t, std::uint32_t> node_clients_;
  std::map<std::uint32_t, pid_t> client_pids_;
  std::map<std::uint32_t, Link> links_;
  /// Links into the sink that came from the feeder, and those that were refused.
  std::set<std::uint32_t> authorized_;
  std::set<std::uint32_t> refused_;
};

}  // namespace velnor::camera_service
