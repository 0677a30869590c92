#pragma once

#include "server/feature.hpp"
#include "shots/flow.hpp"

namespace velnor::server {

/// A picture of what the client views, stored in the operator's library. The client already sees the source, so it
/// needs no permission of its own.
class CaptureFeature final : public Feature {
 public:
  CaptureFeature(Session& session, shots::Shots& shots);

 private:
  Session& session_;
  shots::Shots& shots_;
};

}  // namespace velnor::server
