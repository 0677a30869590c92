// The model's C entry points, as a build without an on-device model has them: nothing is available, no image is
// taken, and every description is refused with the same answer as on a system too old for the model.

#include <cstdlib>
#include <cstring>

#include "captures/insight.hpp"

extern "C" {

std::int32_t velnor_insight_availability() { return 5; }

std::int32_t velnor_insight_accepts_images() { return 0; }

char* velnor_insight_describe(const char* /*instructions*/, const char* /*prompt*/, std::int32_t /*timeout_ms*/) {
  return ::strdup(R"({"error":"FoundationModels needs macOS 26"})");
}

void velnor_insight_free(char* text) { std::free(text); }  // NOLINT(cppcoreguidelines-no-malloc): strdup's

}  // extern "C"

namespace velnor::captures::insight {

const Bridge& system_bridge() {
  static constexpr Bridge kBridge{velnor_insight_availability, velnor_insight_accepts_images, velnor_insight_describe,
                                  velnor_insight_free};
  return kBridge;
}

}  // namespace velnor::captures::insight
