#include "platform/linux/shell/stacking.hpp"

#include "support/testing.hpp"

namespace velnor::platform::gtk {
namespace {

using ::testing::ElementsAre;
using Entry = Stacking::Entry;

TEST(Stacking, LevelsInOrderAndTheLastRaisedOnTopOfItsLevel) {
  int a = 0, b = 0, c = 0, d = 0;
  Stacking stack;
  stack.raise(&a, 25);
  stack.raise(&b, 1000);
  stack.raise(&c, 25);
  stack.raise(&d, 0);
  EXPECT_THAT(stack.bottom_up(), ElementsAre(Entry{&d, 0}, Entry{&a, 25}, Entry{&c, 25}, Entry{&b, 1000}));

  stack.raise(&a, 25);
  EXPECT_THAT(stack.bottom_up(), ElementsAre(Entry{&d, 0}, Entry{&c, 25}, Entry{&a, 25}, Entry{&b, 1000}));

  // Below another, it takes that one's level.
  stack.place_below(&d, &a, 0);
  EXPECT_THAT(stack.bottom_up(), ElementsAre(Entry{&c, 25}, Entry{&d, 25}, Entry{&a, 25}, Entry{&b, 1000}));
  stack.place_below(&a, &a, 25);
  EXPECT_EQ(stack.bottom_up().size(), 4) << "below itself changes nothing";

  stack.remove(&b);
  int gone = 0;
  stack.place_below(&c, &gone, 1000);
  EXPECT_THAT(stack.bottom_up(), ElementsAre(Entry{&d, 25}, Entry{&a, 25}, Entry{&c, 1000}))
      << "below a window that isn't there: raised at its own level";
}

}  // namespace
}  // namespace velnor::platform::gtk
