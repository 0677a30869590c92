#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "discovery.hpp"

struct pw_buffer;
struct pw_context;
struct pw_core;
struct pw_stream;
struct pw_thread_loop;

namespace velnor::camera_feeder {

/// The feeder's one connection to the sound server, on a thread of its own. Calls come from the feeder's main thread.
class SoundServer {
 public:
  /// Empty when there is no sound server to reach; nothing is written.
  static std::unique_ptr<SoundServer> connect();
  ~SoundServer();

  /// Every node there is now, in the order the server lists them. Empty when the server doesn't answer.
  std::vector<NodeInfo> nodes();
  /// Whether the server has hung up; a new connection is needed then.
  bool lost() const;

  pw_thread_loop* loop() const { return loop_; }
  pw_core* core() const { return core_; }

 private:
  struct Parts;
  SoundServer() = default;

  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  std::unique_ptr<Parts> parts_;
};

/// One live connection to the camera's sink: a stream of 1280 × 720 BGRA frames, linked to the sink alone. It exists
/// only while its stream runs; destroying it stops the stream.
class SinkConnection {
 public:
  /// Empty when it could not be made, after writing the one line that says why.
  static std::unique_ptr<SinkConnection> create(SoundServer& server, const NodeInfo& device, const NodeInfo& sink);
  ~SinkConnection();

  std::uint32_t device_id() const { return device_id_; }

  /// Hands one frame of 720 rows to the sink, or drops it. False only once the stream has had no free buffer for 150
  /// frames in a row: the sink no longer takes them.
  bool send(std::span<const std::uint8_t> pixels, std::uint32_t bytes_per_row);
  /// Runs the sink's graph once more. A sink that joined the graph only after the cycle that carried a frame has not
  /// taken it yet: this cycle hands it over.
  void nudge();

 private:
  struct Parts;
  explicit SinkConnection(SoundServer& server);

  SoundServer& server_;
  std::uint32_t device_id_ = 0;
  pw_stream* stream_ = nullptr;
  std::unique_ptr<Parts> parts_;
  int full_drops_ = 0;
};

}  // namespace velnor::camera_feeder
