#include "shell/deeplink.hpp"

#include "base/logging.hpp"

namespace velnor::shell::deeplink {

namespace {

constexpr logging::Logger kLog{"velnor::deeplink"};
constexpr std::string_view kCapturePath = "capture/";

}  // namespace

std::optional<std::string> parse(std::string_view url) {
  if (!url.starts_with(kScheme)) return std::nullopt;
  std::string_view rest = url.substr(kScheme.size());
  if (!rest.starts_with(kCapturePath)) return std::nullopt;
  rest.remove_prefix(kCapturePath.size());
  while (rest.ends_with('/')) rest.remove_suffix(1);
  if (rest.empty() || rest.contains('/')) return std::nullopt;
  return std::string(rest);
}

void DeepLinks::handle(std::string_view url) {
  auto id = parse(url);
  if (!id) {
    kLog.warn("deep link: ignoring {}", json::write(url));
    return;
  }
  if (panels_.find(hud::kCapturesPanel) && shell_) {
    kLog.info("deep link: opening capture {}", *id);
    // As a JSON string, so that no id can become script in the page.
    shell_->send_to(hud::kCapturesPanel, "captures:open", json::to_raw(*id));
    return;
  }
  kLog.info("deep link: holding capture {} until the HUD is up", *id);
  pending_.exchange(std::move(id));
}

}  // namespace velnor::shell::deeplink
