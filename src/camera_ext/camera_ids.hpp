#pragma once

#include <string_view>

/// What the camera service, its feeder and the host agree on. Header-only: the two small programs share it without
/// linking the host's libraries.
namespace velnor::camera_ext {

/// The camera's own identity. The feeder finds the camera by it first, and by its name only when no node carries it.
inline constexpr std::string_view kDeviceUid = "6F1C2B9E-4D3A-4E8B-9C71-2A5D8E0F3B14";
inline constexpr std::string_view kOutputStreamUid = "A3E52D17-9B4C-4F60-8E2A-71C94B0D5E38";
inline constexpr std::string_view kSinkStreamUid = "D84F0A6B-2C7E-4B19-A53D-9E61F2C8B047";

inline constexpr std::string_view kDeviceName = "Velnor Camera";
inline constexpr std::string_view kManufacturer = "Velnor";
/// The node that camera programs read.
inline constexpr std::string_view kOutputStreamName = "Velnor.Video";
/// The node that the feeder writes into.
inline constexpr std::string_view kSinkStreamName = "Velnor.Video.Sink";

/// The node properties that carry the identities above.
inline constexpr const char* kUidProperty = "velnor.device.uid";
inline constexpr const char* kStreamUidProperty = "velnor.stream.uid";

/// The programs, installed beside Velnor.
inline constexpr std::string_view kServiceProgram = "velnor-camera";
inline constexpr std::string_view kFeederProgram = "velnor-camera-feeder";
/// The user service that runs the camera where there is a user manager.
inline constexpr std::string_view kServiceUnit = "velnor-camera.service";

}  // namespace velnor::camera_ext
