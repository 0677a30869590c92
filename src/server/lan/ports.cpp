#include "server/lan/ports.hpp"

#include <algorithm>
#include <vector>

#include "base/env.hpp"

namespace velnor::server::ports {
namespace {

constexpr int kBlocks = 6;
constexpr int kBlockSize = 100;

std::vector<std::uint16_t> candidates() {
  const std::string chosen = env::get("VELNOR_PORT").value_or("");
  if (const auto port = text::parse_number<std::uint16_t>(chosen.substr(chosen.starts_with('+') ? 1 : 0))) {
    return {*port};
  }
  std::vector<std::uint16_t> ports;
  for (int block = 0; block < kBlocks; ++block) ports.push_back(kDefaultBase + block * kBlockSize);
  return ports;
}

}  // namespace

std::string NoFreeBlock::text() const {
  const int last = kDefaultBase + std::max(tried_blocks - 1, 0) * kBlockSize;
  return fmt::format("no free session port in {}..={} ({} block(s) tried)", kDefaultBase, last, tried_blocks);
}

Result<net::Listener, NoFreeBlock> resolve_session() {
  NoFreeBlock failure;
  for (const std::uint16_t port : candidates()) {
    if (auto listener = net::Listener::bind({"0.0.0.0", port})) return *std::move(listener);
    ++failure.tried_blocks;
  }
  return std::unexpected(failure);
}

}  // namespace velnor::server::ports
