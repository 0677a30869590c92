#include "feeder.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "camera_ext/camera_ids.hpp"
#include "camera_ext/frame_pipe.hpp"
#include "lines.hpp"
#include "sound_server.hpp"

namespace velnor::camera_feeder {
namespace {

namespace pipe = camera_ext::frame_pipe;

constexpr int kInputTimeoutMs = 2000;
/// How long after a connection's first frame the sink's graph is run once more.
constexpr int kNudgeAfterMs = 100;
constexpr double kRetrySecs = 2.0;
constexpr int kFramesBetweenChecks = 150;
constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;
constexpr auto kProbeWatchdog = std::chrono::milliseconds(3000);

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

/// The sound server, connected again after it has hung up.
SoundServer* server_now(std::unique_ptr<SoundServer>& server) {
  if (server && server->lost()) server.reset();
  if (!server) server = SoundServer::connect();
  return server.get();
}

struct Found {
  NodeInfo device;
  std::optional<NodeInfo> sink;
};

std::optional<Found> discover(SoundServer* server) {
  if (server == nullptr) return std::nullopt;
  const auto nodes = server->nodes();
  auto device = find_device(nodes);
  if (!device) return std::nullopt;
  return Found{*device, find_sink_stream(nodes, *device)};
}

}  // namespace

bool read_full(int fd, std::uint8_t* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(fd, buffer + done, count - done);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

int run_probe() {
  // The sound server may never answer. Only this thread and the main one end the process, and _exit here can't race
  // the main thread's exit: it runs no handlers and touches nothing they tear down.
  std::thread([] {
    std::this_thread::sleep_for(kProbeWatchdog);
    say("probe timed out waiting on PipeWire");
    ::_exit(3);
  }).detach();
  std::unique_ptr<SoundServer> server;
  const auto found = discover(server_now(server));
  if (!found) {
    say("probe: no Velnor Camera device");
    return 3;
  }
  if (!found->sink) {
    say("probe: device present but no {} stream", camera_ext::kSinkStreamName);
    return 4;
  }
  say("probe: Velnor Camera is vending");
  return 0;
}

int run_feeder() {
  std::unique_ptr<SoundServer> server;
  std::unique_ptr<SinkConnection> connection;
  double last_connect_attempt = 0;
  int frames_since_revalidate = 0;
  bool logged_waiting_for_device = false;
  bool logged_geometry_mismatch = false;
  bool nudge_due = false;
  pipe::HeaderBytes header_bytes{};
  std::vector<std::uint8_t> payload(1);

  say("started; waiting for frames on stdin");
  while (true) {
    int waited_ms = 0;
    while (connection) {
      pollfd input{STDIN_FILENO, POLLIN, 0};
      const int wait_ms = nudge_due ? kNudgeAfterMs : kInputTimeoutMs - waited_ms;
      const int ready = ::poll(&input, 1, wait_ms);
      if (ready > 0) {
        // A frame that follows runs the graph itself.
        nudge_due = false;
        break;
      }
      if (ready == 0 && nudge_due) {
        // The sink may have joined only after the cycle that carried the connection's first frame.
        connection->nudge();
        nudge_due = false;
        waited_ms += wait_ms;
        continue;
      }
      if (ready == 0) {
        say("no frames for {}ms — pausing the sink stream", kInputTimeoutMs);
        connection.reset();
        last_connect_attempt = 0;
        break;
      }
      if (errno != EINTR) break;
    }

    if (!read_full(STDIN_FILENO, header_bytes.data(), header_bytes.size())) {
      say("stdin closed; exiting");
      return 0;
    }
    const pipe::Header header = pipe::decode(header_bytes);
    if (pipe::is_bad(header)) {
      say("bad frame header (magic {:x}) — pipe out of sync, exiting", header.magic);
      return 1;
    }
    const std::size_t length = header.pixel_bytes();
    if (payload.size() < length) payload = std::vector<std::uint8_t>(length);
    if (!read_full(STDIN_FILENO, payload.data(), length)) {
      say("stdin closed; exiting");
      return 0;
    }
    if (header.width != kWidth || header.height != kHeight) {
      if (!logged_geometry_mismatch) {
        say("dropping {}x{} frames (expected {}x{})", header.width, header.height, kWidth, kHeight);
        logged_geometry_mismatch = true;
      }
      continue;
    }

    if (!connection) {
      const double now = wall_seconds();
      if (now - last_connect_attempt < kRetrySecs) continue;
      last_connect_attempt = now;
      const auto found = discover(server_now(server));
      if (!found || !found->sink) {
        if (!logged_waiting_for_device) {
          say("Velnor Camera sink not found (extension not installed/active?) — retrying");
          logged_waiting_for_device = true;
        }
        continue;
      }
      connection = SinkConnection::create(*server, found->device, *found->sink);
      if (!connection) continue;
      say("connected to the Velnor Camera sink stream");
      logged_waiting_for_device = false;
      nudge_due = true;
    }

    ++frames_since_revalidate;
    bool healthy = connection->send({payload.data(), length}, header.bytes_per_row);
    if (frames_since_revalidate >= kFramesBetweenChecks) {
      frames_since_revalidate = 0;
      // With the server gone the connection is too; it is dropped before the server is connected again.
      const auto found = discover(server->lost() ? nullptr : server.get());
      // A camera that came back is a new node: the old connection leads nowhere.
      if (!found || found->device.id != connection->device_id()) healthy = false;
    }
    if (!healthy) {
      say("sink connection lost — rediscovering");
      connection.reset();
      frames_since_revalidate = 0;
    }
  }
}

}  // namespace velnor::camera_feeder
