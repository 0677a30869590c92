#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/clock.hpp"
#include "protocol/host_messages.hpp"

/// A data channel carries a message's text in frames, as browsers limit the size of what is sent on one.
namespace velnor::protocol {

inline constexpr std::size_t kMaxChunkBytes = 16384;

/// Piece `i` of the `n` pieces of message `id`.
struct TransportFrame {
  std::uint32_t id = 0;
  std::uint32_t i = 0;
  std::uint32_t n = 0;
  std::string data;
  JSON_FIELDS(id, i, n, data)
};

/// Cuts between characters. Always gives at least one piece.
std::vector<std::string_view> chunk_text(std::string_view text);

std::vector<TransportFrame> frame_message(std::uint32_t id, const HostMessage& message);

/// Joins the frames that arrive on one channel. The peer may be a stranger, so all that it can make the host hold is
/// bounded: a message with too many pieces is ignored, and past the other limits the oldest unfinished one is dropped.
class Reassembler {
 public:
  static constexpr std::uint32_t kMaxPieces = 4096;
  static constexpr std::size_t kMaxOpenMessages = 32;
  static constexpr std::size_t kMaxBytesHeld = 32 << 20;
  static constexpr Duration kMaxAge = 60s;

  /// The whole text, when this frame completes a message. Of a repeated piece, the first copy counts.
  std::optional<std::string> push(TransportFrame frame, Instant now = Instant::clock::now());

  std::size_t bytes_held() const;

 private:
  struct Pending {
    std::uint32_t expected;
    Instant started;
    std::size_t bytes = 0;
    std::map<std::uint32_t, std::string> pieces;
  };

  void drop_oldest();

  std::unordered_map<std::uint32_t, Pending> pending_;
};

}  // namespace velnor::protocol
