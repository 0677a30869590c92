#pragma once

#include <cstddef>
#include <cstdint>

/// The two modes of velnor-camera-feeder. Each returns the process's exit status.
namespace velnor::camera_feeder {

/// Looks once for the camera and its sink: 0 when both are there, 3 without the camera (or after 3 s without an
/// answer), 4 when the camera has no sink.
int run_probe();

/// Reads frames from standard input and writes them into the camera's sink until the input ends (0) or falls out of
/// step (1). Pauses the sink after 2 s without a frame; finds the camera again when it goes away.
int run_feeder();

/// Reads exactly `count` bytes; false at the end of the input or on an error other than an interruption.
bool read_full(int fd, std::uint8_t* buffer, std::size_t count);

}  // namespace velnor::camera_feeder
