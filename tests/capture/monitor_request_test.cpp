#include <cmath>

#include "capture/virtual_monitor/request.hpp"
#include "support/testing.hpp"

namespace velnor::capture {
namespace {

std::string modes_for(const VirtualMonitorRequest& request) {
  const auto normalized = normalize(request);
  if (!normalized) return "refused";
  std::string text;
  for (const auto& mode : normalized->modes)
    text += fmt::format("{}{}x{}", text.empty() ? "" : " ", mode.width, mode.height);
  return text;
}

TEST(MonitorRequest, BecomesUpToThreeEvenModesWithinTheLimits) {
  const std::pair<VirtualMonitorRequest, std::string_view> cases[] = {
      {{1920, 1080, 1}, "1920x1080 1440x810 960x540"},
      {{1080, 1920, 0.5}, "1080x1920 810x1440 540x960"},
      {{800, 600, 3}, "1600x1200 1200x900 800x600"},
      {{1179, 701, 1}, "1178x700 882x524"},
      {{320, 240, 1}, "320x240"},
      {{3000, 2000, 2}, "4702x3134 3526x2350 2350x1566"},
      {{8192, 8192, 2}, "3840x3840 2880x2880 1920x1920"},
      {{8192, 400, 1}, "5120x250"},
      {{319, 240, 1}, "refused"},
      {{320, 239, 1}, "refused"},
      {{8193, 240, 1}, "refused"},
      {{800, 600, 0}, "refused"},
      {{NAN, 600, 1}, "refused"},
      {{800, 600, INFINITY}, "refused"},
  };
  for (const auto& [request, modes] : cases)
    EXPECT_EQ(modes_for(request), modes) << request.width << "x" << request.height;
  EXPECT_DOUBLE_EQ(normalize({960, 480, 2})->width_mm, 254);
}

TEST(MonitorRequest, SerialNumberIsTheStartOfTheClientsHash) { EXPECT_EQ(serial_number_for("abc"), 0xba7816bf); }

}  // namespace
}  // namespace velnor::capture
