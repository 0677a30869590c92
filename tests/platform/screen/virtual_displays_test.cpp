#include <atomic>

#include "base/process.hpp"
#include "platform/linux/screen_services.hpp"
#include "support/testing.hpp"

#include "platform/linux/x11/randr.hpp"
#include "platform/linux/x11/virtual_outputs.hpp"

namespace velnor::platform {
namespace {

using testing::eventually;
using ::testing::HasSubstr;
using testing::must;
using ::testing::Not;

const VirtualDisplaySpec kSmall{.name = "Small", .modes = {{320, 240}, {160, 120}}, .width_mm = 85, .height_mm = 64};

class VirtualDisplaysTest : public ::testing::Test {
 protected:
  /// Whatever a test does, the desktop must end up as it was.
  void TearDown() override {
    virtual_displays_.reset();
    EXPECT_THAT(xrandr(), HasSubstr("current 1920 x 1080"));
    EXPECT_THAT(xrandr(), Not(HasSubstr("velnor")));
    EXPECT_EQ(displays_->list().size(), 1);
  }

  static std::string xrandr() { return must(process::run({{"xrandr"}}, testing::kPatience)).out; }

  std::unique_ptr<Displays> displays_ = must(open_displays());
  std::unique_ptr<VirtualDisplays> virtual_displays_ = must(open_virtual_displays(testing::kPatience));
};

TEST_F(VirtualDisplaysTest, EachJoinsRightOfTheOthersAndGoesWithItsOwner) {
  std::atomic<bool> reported = false;
  const Subscription watching = must(displays_->watch([&] { reported = true; }));
  const DisplayNumber first = must(virtual_displays_->create(kSmall));
  const DisplayNumber second = must(virtual_displays_->create(kSmall));
  EXPECT_THAT(displays_->list(), ::testing::IsSupersetOf({DisplayInfo{first, {1920, 0, 320, 240}, 320},
                                                          DisplayInfo{second, {2240, 0, 320, 240}, 320}}));
  EXPECT_EQ(displays_->name(second), "Small");
  EXPECT_THAT(xrandr(), HasSubstr("85mm x 64mm"));
  EXPECT_TRUE(eventually([&] { return reported.load(); }));

  virtual_displays_->destroy(displays_->list().front().number);
  virtual_displays_->destroy(first);
  EXPECT_EQ(displays_->list().size(), 2);
  EXPECT_NE(displays_->name(first), "Small");
}

TEST_F(VirtualDisplaysTest, SupportEndsWhenOthersHaveTakenEveryOutput) {
  while (virtual_displays_->create(kSmall)) continue;
  EXPECT_EQ(displays_->list().size(), 16);
  EXPECT_TRUE(virtual_displays_->is_supported());
  EXPECT_FALSE(must(open_virtual_displays(testing::kPatience))->is_supported());
}

TEST_F(VirtualDisplaysTest, RefusedModeLeavesNothingBehind) {
  EXPECT_FALSE(virtual_displays_->create({.name = "Vast", .modes = {{32000, 30000}}}));
}

TEST_F(VirtualDisplaysTest, CreationThatFinishesTooLateIsUndone) {
  const auto impatient = must(open_virtual_displays(50ms));
  auto stall = must(x11::Connection::open());
  x11::select_display_changes(stall);
  XGrabServer(stall.display());
  stall.sync();
  EXPECT_FALSE(impatient->create(kSmall));
  XUngrabServer(stall.display());

  ASSERT_TRUE(eventually([&] { return stall.next_event().has_value(); })) << "it was created after all";
  EXPECT_TRUE(eventually([&] { return displays_->list().size() == 1; }));
}

TEST_F(VirtualDisplaysTest, WhatAKilledHostLeftIsRemovedAtTheNextStart) {
  std::optional killed = must(x11::Connection::open());
  must(x11::light_free_output(*killed, kSmall));
  must(virtual_displays_->create(kSmall));
  killed.reset();
  EXPECT_EQ(displays_->list().size(), 3);
  EXPECT_TRUE(eventually([&] { return open_virtual_displays() && displays_->list().size() == 2; }));
}

}  // namespace
}  // namespace velnor::platform
