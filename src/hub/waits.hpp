#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/function_ref.hpp"
#include "base/guarded.hpp"

namespace velnor::hub {

/// `dropped`: replaced by a newer wait, removed without an answer, or abandoned by the one who asked.
enum class WaitEnd { approved, denied, timed_out, dropped };

/// Questions that wait for the operator, one for each key. Every wait ends exactly once, on the thread that ends it.
template <class Question>
class Waits {
 public:
  using Finish = std::move_only_function<void(WaitEnd)>;

  Waits(Clock& clock, Duration timeout) : clock_(clock), timeout_(timeout) {}

  /// `announce` runs once the question can be answered, and always before `finish`. Ending the subscription drops
  /// the wait.
  Subscription start(const std::string& key, Question question, FunctionRef<void()> announce, Finish finish) {
    const auto wait = std::make_shared<Wait>(key, std::move(question), std::move(finish));
    const auto older = std::exchange((*table_.lock())[key], wait);
    if (older) older->end(WaitEnd::dropped);

    const auto end_if_waiting = [this, weak = std::weak_ptr(wait)](WaitEnd how) {
      const auto own = weak.lock();
      if (own && take(own->key, own.get())) own->end(how);
    };
    auto timer = clock_.call_after(timeout_, [end_if_waiting] { end_if_waiting(WaitEnd::timed_out); });
    announce();
    wait->announced();
    return Subscription([end_if_waiting, timer = std::move(timer)]() mutable {
      timer.reset();
      end_if_waiting(WaitEnd::dropped);
    });
  }

  /// False when nothing waits under `key`. On a yes, `record_yes` runs before the wait ends.
  bool answer(const std::string& key, bool approved, FunctionRef<void(const Question&)> record_yes) {
    const auto wait = take(key);
    if (!wait) return false;
    if (approved) record_yes(wait->question);
    wait->end(approved ? WaitEnd::approved : WaitEnd::denied);
    return true;
  }

  void drop(const std::string& key) {
    if (const auto wait = take(key)) wait->end(WaitEnd::dropped);
  }

  std::vector<Question> list() const {
    std::vector<Question> questions;
    for (const auto& [key, wait] : table_.copy()) questions.push_back(wait->question);
    return questions;
  }

 private:
  /// Finishes when it has both been announced and ended, whichever comes last.
  class Wait {
   public:
    Wait(std::string name, Question asked, Finish finish)
        : key(std::move(name)), question(std::move(asked)), finish_(std::move(finish)) {}

    void announced() {
      advance([](Progress& progress) { progress.announced = true; });
    }
    void end(WaitEnd how) {
      advance([how](Progress& progress) { progress.end = how; });
    }

    const std::string key;
    const Question question;

   private:
    struct Progress {
      bool announced = false;
      std::optional<WaitEnd> end;
    };

    void advance(const auto& step) {
      const Progress now = [&] {
        const auto progress = progress_.lock();
        step(*progress);
        return *progress;
      }();
      if (now.announced && now.end) finish_(*now.end);
    }

    Guarded<Progress> progress_;
    Finish finish_;
  };

  /// With `only`, a newer wait under the same key is left alone.
  std::shared_ptr<Wait> take(const std::string& key, const Wait* only = nullptr) {
    const auto table = table_.lock();
    const auto found = table->find(key);
    if (found == table->end() || (only && found->second.get() != only)) return nullptr;
    return std::move(table->extract(found).mapped());
  }

  Clock& clock_;
  const Duration timeout_;
  Guarded<std::map<std::string, std::shared_ptr<Wait>>> table_;
};

/// The callback of a flow that may end on another thread, after its caller has lost interest.
template <class Outcome>
class Reply {
 public:
  explicit Reply(std::move_only_function<void(Outcome)> callback) { state_->callback = std::move(callback); }

  void operator()(Outcome outcome) const {
    state_->gate.call([&] { state_->callback(std::move(outcome)); });
  }

  /// What the caller holds: ending it silences the callback, then ends `wait`.
  Subscription subscription(Subscription wait) const {
    return Subscription([state = state_, wait = std::move(wait)]() mutable {
      state->gate.close();
      wait.reset();
    });
  }

 private:
  struct State {
    std::move_only_function<void(Outcome)> callback;
    CallGate gate;
  };

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace velnor::hub
