#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/guarded.hpp"
#include "terminal/text/byte_ring.hpp"

namespace velnor::terminal {

/// Up to 8 KiB of output, as the program wrote it.
struct Output {
  std::string bytes;
};
/// A program that a signal ended has the code 128 plus its number, as in a shell.
struct Exit {
  int code = 0;
};
/// The terminal was detached, or has another subscriber now.
struct Unsubscribed {};

using TerminalEvent = std::variant<Output, Exit, Unsubscribed>;

/// A terminal's latest output, and how far its one subscriber has read. The subscriber reads from the history itself,
/// so a replay and the stream that follows it meet without a gap or an overlap. Safe on any thread.
class Scrollback {
 public:
  static constexpr std::size_t kCapacity = 256 << 10;
  /// The writer pauses when the subscriber is this far behind. The rest is room for an ended program's last output.
  static constexpr std::size_t kMaxUnread = 64 << 10;

  /// `on_room` tells a writer that has paused to go on.
  explicit Scrollback(std::function<void()> on_room) : on_room_(std::move(on_room)) {}

  bool has_room() const { return state_.lock()->unread < kMaxUnread; }
  void append(std::string_view bytes);
  void finish(Exit exit);

  bool finished() const { return state_.lock()->exit.has_value(); }
  std::string last(std::size_t count) const { return std::string(state_.lock()->bytes.last(count)); }
  void unsubscribe();

 private:
  friend class TerminalOutput;
  using Ticket = std::uint64_t;

  struct State {
    ByteRing bytes{kCapacity};
    std::optional<Exit> exit;
    Ticket last_ticket = 0;
    std::optional<Ticket> subscriber;
    std::size_t unread = 0;
    std::function<void()> on_ready;
  };

  /// Makes a change, then wakes the subscriber or the writer if it was waiting for that.
  void update(const auto& change);

  const std::function<void()> on_room_;
  Guarded<State> state_;
};

/// The subscription to a terminal's output. While its owner doesn't read, the program is held up.
class TerminalOutput {
 public:
  /// Takes the place of an earlier subscriber. The stream starts with what is appended next.
  explicit TerminalOutput(std::shared_ptr<Scrollback> scrollback);
  TerminalOutput(TerminalOutput&&) noexcept = default;
  ~TerminalOutput();

  /// The whole scrollback. The stream goes on right after it.
  std::string take_replay();

  /// Never blocks. All output comes before an `Exit`.
  std::optional<TerminalEvent> try_recv();

  /// Calls `wake` once, on any thread, as soon as there may be an event. It must do no more than rouse the owner.
  void when_ready(std::function<void()> wake);

 private:
  std::shared_ptr<Scrollback> scrollback_;
  Scrollback::Ticket ticket_ = 0;
};

}  // namespace velnor::terminal
