#include "protocol/framing.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace velnor::protocol {

std::vector<std::string_view> chunk_text(std::string_view text) {
  std::vector<std::string_view> pieces;
  do {
    pieces.push_back(text::first_bytes(text, kMaxChunkBytes));
    text.remove_prefix(pieces.back().size());
  } while (!text.empty());
  return pieces;
}

std::vector<TransportFrame> frame_message(std::uint32_t id, const HostMessage& message) {
  const std::string text = write_host_message(message);
  const auto pieces = chunk_text(text);
  const auto n = static_cast<std::uint32_t>(pieces.size());
  std::vector<TransportFrame> frames;
  for (std::uint32_t i = 0; i < n; ++i) frames.push_back({id, i, n, std::string(pieces[i])});
  return frames;
}

std::optional<std::string> Reassembler::push(TransportFrame frame, Instant now) {
  if (!pending_.empty())
    std::erase_if(pending_, [&](const auto& entry) { return now - entry.second.started > kMaxAge; });
  if (frame.n < 2) return std::move(frame.data);

  if (!pending_.contains(frame.id)) {
    if (frame.n > kMaxPieces) return std::nullopt;
    if (pending_.size() == kMaxOpenMessages) drop_oldest();
    pending_.emplace(frame.id, Pending{frame.n, now});
  }
  Pending& message = pending_.at(frame.id);
  if (frame.i >= message.expected || message.pieces.contains(frame.i)) return std::nullopt;
  message.bytes += frame.data.size();
  message.pieces.emplace(frame.i, std::move(frame.data));

  if (message.pieces.size() < message.expected) {
    while (bytes_held() > kMaxBytesHeld) drop_oldest();
    return std::nullopt;
  }
  std::string text;
  text.reserve(message.bytes);
  for (const auto& [index, piece] : message.pieces) text += piece;
  pending_.erase(frame.id);
  return text;
}

std::size_t Reassembler::bytes_held() const {
  std::size_t bytes = 0;
  for (const auto& [id, message] : pending_) bytes += message.bytes;
  return bytes;
}

void Reassembler::drop_oldest() {
  pending_.erase(std::ranges::min_element(pending_, {}, [](const auto& entry) { return entry.second.started; }));
}

}  // namespace velnor::protocol
