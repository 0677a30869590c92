#pragma once

// What the program and its text reader (text-reader/) say to each other over one stream socket: a picture goes one
// way, its lines or the reason there are none come back. Both ends are built together, so numbers go as the machine
// holds them; sizes are checked all the same, as a reader that breaks off mid-answer must not make the program
// allocate what it never sent.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/text_recognition.hpp"

namespace velnor::platform::text_wire {

struct Request {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t min_height = 0;
  /// One byte of brightness a pixel, rows packed.
  std::string bytes;

  GreyPicture picture() const {
    return {width, height, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}};
  }
};

using Answer = Result<std::vector<RecognizedLine>, RecognitionError>;

/// The largest picture that a request may carry, in pixels.
inline constexpr std::uint64_t kMostPixels = std::uint64_t{1} << 31;

Result<> send_request(int socket, const GreyPicture& picture, std::uint32_t min_height);
/// Nothing once the other end has closed the stream between two requests.
Result<std::optional<Request>> receive_request(int socket);

Result<> send_answer(int socket, const Answer& answer);
Result<Answer> receive_answer(int socket);

}  // namespace velnor::platform::text_wire
