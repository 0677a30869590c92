#include "commands/camera_inflow.hpp"

#include "base/base64.hpp"
#include "webrtc/camera/camera_inflow.hpp"

namespace velnor::commands {

CameraPreviewPayload jpeg_preview(std::string_view jpeg, std::uint32_t width, std::uint32_t height) {
  return {width, height, "data:image/jpeg;base64," + base64::encode(jpeg)};
}

void add_camera_inflow_commands(Table& table, webrtc::CameraInflow& inflow) {
  table.add("get_camera_inflow", [&inflow] { return inflow.counts(); });
  // Asking is what keeps the pictures coming: without a page that asks, none are made.
  table.add("get_camera_preview", [&inflow]() -> std::optional<CameraPreviewPayload> {
    inflow.note_preview_poll();
    const auto frame = inflow.preview();
    if (!frame) return std::nullopt;
    return jpeg_preview(frame->jpeg, frame->width, frame->height);
  });
}

}  // namespace velnor::commands
