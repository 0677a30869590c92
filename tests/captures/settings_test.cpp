#include "captures/settings.hpp"

#include "captures/support/library.hpp"
#include "hub/settings/settings.hpp"
#include "hub/support/test_hub.hpp"
#include "support/manual_clock.hpp"

namespace velnor::captures {
namespace {

using testing::Library;
using testing::must;

TEST(NamingSettings, TheStoreFollowsTheOperatorsTemplateAndSwitch) {
  velnor::testing::ManualClock clock;
  const velnor::testing::TestHub hub(clock);
  Library library;
  must(hub.settings().set_capture_naming("{kind}"));
  const Subscription following = follow_naming_settings(library.store, hub);
  EXPECT_EQ(library.store.naming_template(), "{kind}");
  EXPECT_FALSE(library.store.describing());

  must(hub.settings().set_capture_naming("{app} at {time}"));
  EXPECT_EQ(library.store.naming_template(), "{app} at {time}");
  must(hub.settings().set_capture_reading_enabled(true));
  EXPECT_TRUE(library.store.describing());
  EXPECT_EQ(library.store.naming_template(), "{app} at {time}");
}

}  // namespace
}  // namespace velnor::captures
