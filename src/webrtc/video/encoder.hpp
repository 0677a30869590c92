#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gst/pipeline.hpp"

namespace velnor::webrtc {

/// The H.264 encoder of a running pipeline: a handle that any thread may copy and use.
class Encoder {
 public:
  /// The caps of captured NV12, which is encoded as it comes; any other video is first converted to it. The stream
  /// declares the colorimetry. Without that a receiver guesses the matrix from the size, and colours shift.
  static constexpr auto kNativeCaps = "video/x-raw,format=NV12,colorimetry=2:4:7:1";

  /// The part of a launch line that turns raw video into H.264, tuned to hold no frame back.
  static std::string description(std::uint32_t kbps, std::uint32_t key_frame_interval);

  /// Finds the elements of `description` in the pipeline.
  explicit Encoder(const gst::Pipeline& pipeline);

  void set_bitrate(std::uint32_t kbps) const;

  /// Makes the next frame a key frame.
  void force_key_frame() const;

  /// `listener` learns of each wish for a key frame, the receiver's too, once the encoder has noted it.
  void on_key_frame_wanted(std::function<void()> listener) const;
  void on_encoded(std::function<void(std::size_t bytes)> listener) const;

 private:
  gst::Element element_;
  gst::Pad output_;
  gst::Pad parser_input_;
};

}  // namespace velnor::webrtc
