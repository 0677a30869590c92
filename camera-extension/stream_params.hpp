#pragma once

#include <spa/buffer/buffer.h>
#include <spa/param/buffers.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <array>
#include <cstdint>

/// The camera's one picture on the sound server, which the camera's nodes and its feeder both offer.
namespace velnor::camera_service {

inline constexpr std::uint32_t kFrameWidth = 1280;
inline constexpr std::uint32_t kFrameHeight = 720;
inline constexpr std::uint32_t kFrameRate = 30;
inline constexpr std::uint32_t frame_pipe_row_bytes() { return kFrameWidth * 4; }

/// Builds the parameters of one stream in a buffer of its own.
class ParamBuilder {
 public:
  ParamBuilder() { spa_pod_builder_init(&builder_, storage_.data(), storage_.size()); }

  /// 1280 × 720 BGRA at 30 frames a second, and nothing else.
  const spa_pod* video_format(std::uint32_t id) {
    spa_rectangle size{kFrameWidth, kFrameHeight};
    spa_fraction rate{kFrameRate, 1};
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder_, SPA_TYPE_OBJECT_Format, id, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_Id(SPA_VIDEO_FORMAT_BGRA), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_Fraction(&rate)));
  }

  /// Buffers of one whole frame each, rows 5120 bytes apart, in shared memory.
  const spa_pod* buffers(int count, int least, int most) {
    const int stride = static_cast<int>(frame_pipe_row_bytes());
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder_, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(count, least, most), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
        SPA_POD_Int(stride * static_cast<int>(kFrameHeight)), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride),
        SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
  }

 private:
  std::array<std::uint8_t, 1024> storage_{};
  spa_pod_builder builder_{};
};

}  // namespace velnor::camera_service
