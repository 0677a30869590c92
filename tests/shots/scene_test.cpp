#include "shots/scene.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace velnor::shots {
namespace {

using namespace std::chrono_literals;

struct Nonce {
  std::string nonce;
  JSON_FIELDS(nonce)
};

/// Stands in for the overlay page: it hears each request and keeps its nonce.
struct Page {
  std::mutex mutex;
  std::vector<std::string> nonces;
  std::vector<std::string> payloads;
  bool has_overlay = true;

  SceneRequests::Send send() {
    return [this](const std::string&, const json::Raw& payload) {
      const std::scoped_lock lock(mutex);
      if (!has_overlay) return false;
      payloads.push_back(payload.text);
      nonces.push_back(json::read<Nonce>(payload.text).value().nonce);
      return true;
    };
  }
  std::optional<std::string> last_nonce() {
    const std::scoped_lock lock(mutex);
    return nonces.empty() ? std::nullopt : std::optional(nonces.back());
  }
};

TEST(SceneRequests, AnAnswerReachesItsAskerAndOnlyOnce) {
  Page page;
  SceneRequests requests(page.send());
  auto asked = std::async(std::launch::async, [&] {
    return requests.request("display:1", {.ink_width = 640, .ink_height = 480, .content_width = 320.0}, 5s);
  });
  std::optional<std::string> nonce;
  while (!(nonce = page.last_nonce())) std::this_thread::yield();
  EXPECT_EQ(nonce->size(), 32U);
  EXPECT_EQ(nonce->find('-'), std::string::npos);
  EXPECT_EQ(page.payloads[0],
            fmt::format(R"({{"nonce":"{}","inkWidth":640,"inkHeight":480,"contentWidth":320.0}})", *nonce));

  requests.resolve("not-a-nonce", {.next = 99});
  requests.resolve(*nonce, {.next = 7});
  requests.resolve(*nonce, {.next = 8});
  const auto scene = asked.get();
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->next, 7U);
}

TEST(SceneRequests, NoOverlayOrNoAnswerGivesNothingAndForgetsTheRequest) {
  Page page;
  SceneRequests requests(page.send());
  page.has_overlay = false;
  EXPECT_FALSE(requests.request("display:1", {}, 5s)) << "without an overlay it doesn't wait";

  page.has_overlay = true;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(requests.request("display:1", {}, 50ms));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);
  // A late answer finds nobody, and the next request is not answered by it.
  requests.resolve(*page.last_nonce(), {.next = 3});
  EXPECT_FALSE(requests.request("display:1", {}, 20ms));
}

}  // namespace
}  // namespace velnor::shots
