#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace velnor::camera_service {

/// The one program that may write into the camera: the feeder installed beside this service.
std::filesystem::path installed_feeder();

/// Whether process `pid` runs `feeder`, as the kernel tells it (not as the process names itself). False when the
/// process is gone, its program was replaced on disk, or its program can't be read.
bool runs_program(pid_t pid, const std::filesystem::path& feeder);

/// The pid that the sound server vouches for, from the text of a client's "pipewire.sec.pid".
std::optional<pid_t> parse_pid(const char* text);

}  // namespace velnor::camera_service
