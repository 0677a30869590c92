// The stand-in for the cloud as a program, driven by cloud.ts. It prints its origin and then each WebSocket message
// that it gets, and takes one order a line until its input ends, printing {"type":"taken"} once each is in force.
#include <iostream>
#include <mutex>

#include "base/json.hpp"
#include "base/thread.hpp"
#include "base/utility.hpp"
#include "net/support/stand_in.hpp"
#include "support/testing.hpp"

namespace velnor::testing {
namespace {

struct Answer {
  static constexpr std::string_view tag = "answer";
  std::string route;
  int status = 0;
  std::string body;
  JSON_FIELDS(route, status, body)
};

struct Send {
  static constexpr std::string_view tag = "send";
  std::string text;
  JSON_FIELDS(text)
};

struct HangUp {
  static constexpr std::string_view tag = "hang-up";
};

void serve() {
  StandIn service;
  std::cout << service.origin() << std::endl;
  std::cin.tie(nullptr);
  std::mutex printing;
  const auto print = [&](std::string_view line) {
    const std::lock_guard lock(printing);
    std::cout << line << std::endl;
  };
  const std::jthread printer = start_thread("printer", [&](std::stop_token stop) {
    while (sleep_unless_stopped(stop, 5ms)) {
      while (const auto message = service.take_message()) print(*message);
    }
  });

  const Overloaded obey{[&](const Answer& order) { service.answer(order.route, order.status, order.body); },
                        [&](const Send& order) { service.send(order.text); }, [&](HangUp) { service.hang_up(); }};
  for (std::string line; std::getline(std::cin, line);) {
    std::visit(obey, must(json::read<std::variant<Answer, Send, HangUp>>(line)));
    print(R"({"type":"taken"})");
  }
}

}  // namespace
}  // namespace velnor::testing

int main() { velnor::testing::serve(); }
