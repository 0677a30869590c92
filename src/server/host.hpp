#pragma once

#include "base/async/runtime.hpp"
#include "capture/geometry.hpp"
#include "hub/hub.hpp"

namespace velnor::capture {
class Sources;
}

namespace velnor::server {

/// What every session needs of the program around it. All of it outlives the sessions.
struct Host {
  Runtime& runtime;
  hub::Hub hub;
  capture::Sources& sources;
  capture::Geometry geometry;
};

}  // namespace velnor::server
