#include "platform/linux/text/wire.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <type_traits>

namespace velnor::platform::text_wire {
namespace {

constexpr std::uint32_t kMostLines = 1 << 20;
constexpr std::uint32_t kLongestText = 1 << 20;

enum class Status : std::uint8_t { read, unavailable, failed };

/// Never raises SIGPIPE: a reader that has gone is an error of this exchange.
Result<> send_all(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = TEMP_FAILURE_RETRY(::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    if (sent < 0) return fail_errno("sending to the text reader");
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

/// Fills `into` whole. False when the stream ended before its first byte.
Result<bool> receive_all(int socket, void* into, std::size_t size) {
  auto* bytes = static_cast<char*>(into);
  for (std::size_t got = 0; got < size;) {
    const ssize_t read = TEMP_FAILURE_RETRY(::read(socket, bytes + got, size - got));
    if (read < 0) return fail_errno("reading from the text reader");
    if (read == 0) {
      if (got == 0) return false;
      return fail("the text reader's stream ended in mid-message");
    }
    got += static_cast<std::size_t>(read);
  }
  return true;
}

template <typename Number>
void put(std::string& out, Number number) {
  static_assert(std::is_arithmetic_v<Number> || std::is_enum_v<Number>);
  out.append(reinterpret_cast<const char*>(&number), sizeof number);
}

void put_text(std::string& out, std::string_view text) {
  put(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

/// Reads the parts of one message, which has begun: its end is an error here.
class Receiver {
 public:
  explicit Receiver(int socket) : socket_(socket) {}

  template <typename Number>
  Result<Number> number() {
    Number number{};
    if (!TRY(receive_all(socket_, &number, sizeof number))) return fail("the text reader's stream ended");
    return number;
  }

  Result<std::string> text(std::uint32_t longest) {
    const auto size = TRY(number<std::uint32_t>());
    if (size > longest) return fail("a text of {} bytes from the text reader", size);
    return bytes(size);
  }

  Result<std::string> bytes(std::size_t size) {
    std::string bytes(size, '\0');
    if (size > 0 && !TRY(receive_all(socket_, bytes.data(), size))) return fail("the text reader's stream ended");
    return bytes;
  }

 private:
  int socket_;
};

}  // namespace

Result<> send_request(int socket, const GreyPicture& picture, std::uint32_t min_height) {
  std::string head;
  put(head, picture.width);
  put(head, picture.height);
  put(head, min_height);
  TRY(send_all(socket, head));
  return send_all(socket, {reinterpret_cast<const char*>(picture.bytes.data()), picture.bytes.size()});
}

Result<std::optional<Request>> receive_request(int socket) {
  Request request;
  if (!TRY(receive_all(socket, &request.width, sizeof request.width))) return std::nullopt;
  Receiver receiver(socket);
  request.height = TRY(receiver.number<std::uint32_t>());
  request.min_height = TRY(receiver.number<std::uint32_t>());
  const std::uint64_t pixels = std::uint64_t{request.width} * request.height;
  if (pixels > kMostPixels) return fail("a picture of {} x {} pixels to read", request.width, request.height);
  request.bytes = TRY(receiver.bytes(pixels));
  return request;
}

Result<> send_answer(int socket, const Answer& answer) {
  std::string out;
  if (!answer) {
    const bool unavailable = answer.error().kind == RecognitionError::Kind::unavailable;
    put(out, unavailable ? Status::unavailable : Status::failed);
    put_text(out, answer.error().message);
    return send_all(socket, out);
  }
  put(out, Status::read);
  put(out, static_cast<std::uint32_t>(answer->size()));
  for (const RecognizedLine& line : *answer) {
    put(out, line.x);
    put(out, line.y);
    put(out, line.width);
    put(out, line.height);
    put(out, line.confidence);
    put_text(out, line.text);
  }
  return send_all(socket, out);
}

Result<Answer> receive_answer(int socket) {
  Status status{};
  if (!TRY(receive_all(socket, &status, sizeof status))) return fail("the text reader ended without an answer");
  Receiver receiver(socket);
  if (status == Status::unavailable || status == Status::failed) {
    const auto kind =
        status == Status::unavailable ? RecognitionError::Kind::unavailable : RecognitionError::Kind::failed;
    return Answer(std::unexpected(RecognitionError{kind, TRY(receiver.text(kLongestText))}));
  }
  if (status != Status::read) return fail("an answer of kind {} from the text reader", static_cast<int>(status));
  const auto count = TRY(receiver.number<std::uint32_t>());
  if (count > kMostLines) return fail("{} lines from the text reader", count);
  std::vector<RecognizedLine> lines;
  // Made as they come, so that a count the reader never fills costs nothing.
  lines.reserve(std::min<std::uint32_t>(count, 1024));
  for (std::uint32_t i = 0; i < count; ++i) {
    RecognizedLine& line = lines.emplace_back();
    line.x = TRY(receiver.number<std::int64_t>());
    line.y = TRY(receiver.number<std::int64_t>());
    line.width = TRY(receiver.number<std::int64_t>());
    line.height = TRY(receiver.number<std::int64_t>());
    line.confidence = TRY(receiver.number<float>());
    line.text = TRY(receiver.text(kLongestText));
  }
  return Answer(std::move(lines));
}

}  // namespace velnor::platform::text_wire
