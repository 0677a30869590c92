#include "server/lan/client_dir.hpp"

#include "base/env.hpp"
#include "server/log.hpp"

namespace velnor::server {
namespace {

using std::chrono::seconds;

constexpr std::string_view kBuiltClientDir = VELNOR_BUILT_CLIENT_DIR;
constexpr seconds kCopySlack = 2s;

std::string tidy(const fs::path& folder) {
  std::error_code error;
  const fs::path real = fs::canonical(folder, error);
  return (error ? folder : real).string();
}

std::optional<fs::file_time_type> built_at(const fs::path& folder) {
  std::error_code error;
  const auto time = fs::last_write_time(folder / "index.html", error);
  return error ? std::nullopt : std::optional(time);
}

std::string age_of(fs::file_time_type time) {
  return rough_age(std::chrono::floor<seconds>(fs::file_time_type::clock::now() - time));
}

}  // namespace

fs::path client_dir(const fs::path& resources) {
  if (auto chosen = env::get("VELNOR_CLIENT_DIR")) return *chosen;
  std::error_code error;
  const fs::path installed = resources / "client-dist";
  return fs::exists(installed, error) ? installed : kBuiltClientDir;
}

void announce_client_dir(const fs::path& folder) {
  const auto served = built_at(folder);
  if (!served) {
    return kServerLog.warn(
        "serving web client from {} — no index.html there, so every page will 404; build and stage the client "
        "(./dev build)",
        tidy(folder));
  }
  kServerLog.info("serving web client from {} (built {})", tidy(folder), age_of(*served));

  if (const auto built = built_at(kBuiltClientDir); built && *built > *served + kCopySlack) {
    kServerLog.warn(
        "this tree has a NEWER web client at {} ({}) than the one being served ({}) — the served copy is stale; set "
        "VELNOR_CLIENT_DIR or re-stage",
        tidy(kBuiltClientDir), age_of(*built), age_of(*served));
  }
}

std::string rough_age(seconds age) {
  if (age <= 90s) return "just now";
  if (age < 1h) return fmt::format("{}m ago", age / 1min);
  if (age < 24h) return fmt::format("{}h{:02}m ago", age / 1h, age % 1h / 1min);
  return fmt::format("{}d ago", age / 24h);
}

}  // namespace velnor::server
