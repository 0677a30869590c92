#include "shots/scene.hpp"

#include <algorithm>

#include "base/crypto.hpp"

namespace velnor::shots {
namespace {

struct ScenePayload {
  std::string nonce;
  std::uint32_t ink_width = 0;
  std::uint32_t ink_height = 0;
  std::optional<double> content_width;
  std::optional<json::Value> pointer;
  JSON_FIELDS(nonce, ink_width, ink_height, content_width, pointer)
};

}  // namespace

std::optional<SceneExport> SceneRequests::request(const std::string& source, const SceneAsk& ask,
                                                  std::chrono::milliseconds wait) {
  std::string nonce = crypto::uuid_v4();
  std::erase(nonce, '-');
  auto waiter = std::make_shared<Waiter>();
  {
    const std::scoped_lock lock(mutex_);
    pending_.insert_or_assign(nonce, waiter);
  }
  const ScenePayload payload{nonce, ask.ink_width, ask.ink_height, ask.content_width, ask.pointer};
  const bool sent = send_(source, json::to_raw(payload));
  std::unique_lock lock(mutex_);
  if (sent) answered_.wait_for(lock, wait, [&] { return waiter->answered; });
  pending_.erase(nonce);
  return std::move(waiter->scene);
}

void SceneRequests::resolve(const std::string& nonce, SceneExport scene) {
  {
    const std::scoped_lock lock(mutex_);
    const auto found = pending_.find(nonce);
    if (found == pending_.end()) return;
    found->second->scene = std::move(scene);
    found->second->answered = true;
    pending_.erase(found);
  }
  answered_.notify_all();
}

}  // namespace velnor::shots
