#include "hub/network/tailscale.hpp"

#include <arpa/inet.h>

#include "base/json.hpp"
#include "base/process.hpp"

namespace velnor::hub::tailscale {
namespace {

bool is_ip_address(const std::string& text) {
  in6_addr parsed{};
  return inet_pton(AF_INET, text.c_str(), &parsed) == 1 || inet_pton(AF_INET6, text.c_str(), &parsed) == 1;
}

Result<json::Value> status_json(const std::string& program, Duration patience) {
  return json::read<json::Value>(TRY(process::run({{program, "status", "--json"}}, patience)).out);
}

std::optional<Snapshot> read_status(const json::Value& status) {
  const auto* listed = status["TailscaleIPs"].get_if<json::Array>();
  if (!listed) return std::nullopt;

  Snapshot snapshot;
  for (const json::Value& entry : *listed) {
    const auto* ip = entry.get_if<std::string>();
    if (ip && is_ip_address(*ip)) snapshot.ips.push_back(*ip);
  }
  if (snapshot.ips.empty()) return std::nullopt;
  if (const auto* name = status["CurrentTailnet"]["Name"].get_if<std::string>()) snapshot.tailnet = *name;
  return snapshot;
}

}  // namespace

std::optional<Snapshot> snapshot(const std::vector<std::string>& programs, Duration patience) {
  for (const std::string& program : programs) {
    if (const auto status = status_json(program, patience)) return read_status(*status);
  }
  return std::nullopt;
}

std::optional<Snapshot> snapshot() {
  return snapshot(
      {
          "/usr/local/bin/tailscale",
          "/opt/homebrew/bin/tailscale",
          "/Applications/Tailscale.app/Contents/MacOS/Tailscale",
          R"(C:\Program Files\Tailscale\tailscale.exe)",
          "tailscale",
      },
      800ms);
}

}  // namespace velnor::hub::tailscale
