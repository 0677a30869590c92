#include "platform/support/no_compositor.hpp"

#include "support/testing.hpp"

namespace velnor::capture {
namespace {

/// Ends the private desktop's compositor before the first test.
class NoCompositor final : public ::testing::Environment {
  void SetUp() override { testing::end_compositor(); }
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new NoCompositor);

}  // namespace
}  // namespace velnor::capture
