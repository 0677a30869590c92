#include "camera_ext/vcam_feed.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>

#include <array>
#include <cstring>
#include <optional>

#include "base/logging.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "camera_ext/frame_pipe.hpp"

namespace velnor::camera_ext {
namespace {

constexpr logging::Logger kLog{"velnor::camera_ext"};
constexpr Duration kRestartDelay = 1s;
/// A whole frame fits in the pipe, where the system allows, so that most frames take one write.
constexpr int kPipeSize = 4 << 20;

using webrtc::CameraFeed;

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

/// The feeder that runs now, with the pipe into it and its lines on the way out.
struct Feeder {
  process::Child child;
  UniqueFd input;
  UniqueFd lines;
  std::string partial_line;

  static Result<Feeder> start(const fs::path& program) {
    Pipe input = TRY(make_pipe());
    Pipe lines = TRY(make_pipe());
    process::Child child =
        TRY(process::Child::spawn({{program.string()}}, {.in = input.read.get(), .err = lines.write.get()}));
    ::fcntl(input.write.get(), F_SETPIPE_SZ, kPipeSize);
    set_nonblocking(input.write.get());
    set_nonblocking(lines.read.get());
    return Feeder{std::move(child), std::move(input.write), std::move(lines.read), {}};
  }

  /// Hands on each whole line that it wrote; the feeder's lines name it already.
  void relay_lines() {
    std::array<char, 4096> chunk{};
    while (true) {
      const ssize_t got = ::read(lines.get(), chunk.data(), chunk.size());
      if (got <= 0) break;
      partial_line.append(chunk.data(), static_cast<std::size_t>(got));
    }
    std::size_t end = 0;
    while ((end = partial_line.find('\n')) != std::string::npos) {
      kLog.info("{}", text::to_utf8_lossy(std::string_view(partial_line).substr(0, end)));
      partial_line.erase(0, end + 1);
    }
  }
};

/// One frame on its way down the pipe: its header, then its rows.
struct Outgoing {
  frame_pipe::HeaderBytes header{};
  std::size_t sent = 0;

  std::size_t total(std::size_t pixels) const { return header.size() + pixels; }

  /// Writes what the pipe takes now. False when the pipe is broken.
  bool write_some(int fd, std::span<const std::uint8_t> pixels) {
    std::array<iovec, 2> parts{};
    int count = 0;
    if (sent < header.size()) {
      parts[count++] = {header.data() + sent, header.size() - sent};
      parts[count++] = {const_cast<std::uint8_t*>(pixels.data()), pixels.size()};
    } else {
      const std::size_t offset = sent - header.size();
      parts[count++] = {const_cast<std::uint8_t*>(pixels.data()) + offset, pixels.size() - offset};
    }
    const ssize_t written = ::writev(fd, parts.data(), count);
    if (written < 0) return errno == EAGAIN || errno == EINTR;
    sent += static_cast<std::size_t>(written);
    return true;
  }
};

}  // namespace

std::unique_ptr<VcamFeed> VcamFeed::open(const fs::path& feeder) {
  if (!process::is_executable(feeder)) return nullptr;
  auto wake = EventFd::create();
  if (!wake) {
    kLog.warn("virtual camera feed: {}", wake.error());
    return nullptr;
  }
  std::unique_ptr<VcamFeed> feed(new VcamFeed(feeder, std::move(*wake)));
  feed->thread_ = start_thread("vcam-feed", [feed = feed.get()](std::stop_token stop) { feed->run(stop); });
  return feed;
}

VcamFeed::VcamFeed(fs::path feeder, EventFd wake) : feeder_(std::move(feeder)), wake_(std::move(wake)) {}

VcamFeed::~VcamFeed() {
  thread_.request_stop();
  wake_.raise();
}

void VcamFeed::write_bgra(std::span<const std::uint8_t> bytes) {
  const std::size_t bytes_per_row = bytes.size() / kHeight;
  if (bytes.empty() || bytes.size() % kHeight != 0 || bytes_per_row < std::size_t{kWidth} * 4 ||
      bytes.size() > frame_pipe::kMaxPixelBytes) {
    if (logging::worth_saying("vcam-feed-shape", 60s)) {
      kLog.warn("virtual camera feed: dropped a frame of {} bytes, which is not {} rows of at least {} bytes",
                bytes.size(), kHeight, kWidth * 4);
    }
    return;
  }
  {
    auto waiting = waiting_.lock();
    // The waiting frame's memory is reused: once the first frames have come, nothing is allocated.
    waiting->frame.pixels.assign(bytes.begin(), bytes.end());
    waiting->frame.bytes_per_row = static_cast<std::uint32_t>(bytes_per_row);
    waiting->present = true;
  }
  wake_.raise();
}

void VcamFeed::run(std::stop_token stop) {
  std::optional<Feeder> feeder;
  std::optional<Instant> restart_at;
  Frame sending;
  std::optional<Outgoing> outgoing;

  const auto end_feeder = [&](std::string_view why) {
    feeder->relay_lines();
    const process::ExitStatus status = feeder->child.wait();
    if (status.code) {
      kLog.info("the camera feeder has ended ({}), with status {}", why, *status.code);
    } else {
      kLog.info("the camera feeder has ended ({}), by signal {}", why, status.signal);
    }
    feeder.reset();
    outgoing.reset();  // A new feeder starts with a whole frame.
    restart_at = Instant::clock::now() + kRestartDelay;
  };

  while (!stop.stop_requested()) {
    if (restart_at && Instant::clock::now() >= *restart_at) restart_at.reset();
    if (!outgoing) {
      auto waiting = waiting_.lock();
      if (waiting->present && !restart_at) {
        std::swap(sending, waiting->frame);
        waiting->present = false;
        outgoing.emplace();
        outgoing->header =
            frame_pipe::encode({.width = kWidth, .height = kHeight, .bytes_per_row = sending.bytes_per_row});
      }
    }
    if (outgoing && !feeder) {
      if (auto started = Feeder::start(feeder_)) {
        feeder.emplace(std::move(*started));
      } else {
        if (logging::worth_saying("vcam-feed-start", 60s)) {
          kLog.warn("could not start the camera feeder: {}", started.error());
        }
        outgoing.reset();
        restart_at = Instant::clock::now() + kRestartDelay;
      }
    }

    std::array<pollfd, 4> fds{pollfd{wake_.get(), POLLIN, 0}, pollfd{-1, POLLIN, 0}, pollfd{-1, POLLIN, 0},
                              pollfd{-1, POLLOUT, 0}};
    if (feeder) {
      fds[1].fd = feeder->child.pidfd();
      fds[2].fd = feeder->lines.get();
      if (outgoing) fds[3].fd = feeder->input.get();
    }
    int timeout = -1;
    if (restart_at) {
      timeout = static_cast<int>(std::max<std::int64_t>(
          0, std::chrono::ceil<std::chrono::milliseconds>(*restart_at - Instant::clock::now()).count()));
    }
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
      kLog.warn("virtual camera feed: {}", std::strerror(errno));
      return;
    }
    if (fds[0].revents != 0) wake_.clear();
    if (!feeder) continue;
    if (fds[2].revents != 0) feeder->relay_lines();
    if (fds[3].revents & (POLLERR | POLLHUP)) {
      end_feeder("its input closed");
      continue;
    }
    if (fds[3].revents & POLLOUT) {
      if (!outgoing->write_some(feeder->input.get(), sending.pixels)) {
        end_feeder("its input broke");
        continue;
      }
      if (outgoing->sent == outgoing->total(sending.pixels.size())) outgoing.reset();
    }
    if (fds[1].revents != 0) end_feeder("it stopped");
  }
  if (feeder) {
    // Closing its input lets the feeder end by itself; it is killed only if it doesn't.
    feeder->input.reset();
    feeder->child.wait_for(1s);
    feeder->relay_lines();
  }
}

}  // namespace velnor::camera_ext
