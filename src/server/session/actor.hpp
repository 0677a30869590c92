#pragma once

#include <stop_token>

#include "base/function_ref.hpp"
#include "server/feature.hpp"
#include "server/session/resume_table.hpp"

namespace velnor::server {

/// What the sessions of one host share.
struct SharedState {
  const Host& host;
  const std::vector<FeatureFactory>& features;
  ResumeTable& parked;
  std::stop_token closing;
};

/// Runs one session from its welcome to its teardown: one coroutine that takes turns from one inbox. The features that
/// every session has (admission, viewing, the host's state) get this wider view of it.
class SessionActor final : public Session {
 public:
  SessionActor(const SharedState& shared, Route route, std::unique_ptr<Transport> transport);
  ~SessionActor();

  Task<> run();

  using Session::set_viewed;
  using Session::stop_viewing;
  using Session::tell;
  using Session::watch_in;

  Media& media() const { return *media_; }
  std::function<void()> waker() const { return inbox_.waker(); }

  /// For a notice that may take something away from the admitted client. It is handled before the client's next
  /// message, however fast those come.
  template <class F>
  void on_withdrawal(const Broadcast<>& channel, F handler) {
    auto receiver = channel.subscribe(inbox_.waker());
    inbox_.add(Inbox::Lane::withdrawals,
               [this, handler, receiver = std::move(receiver)]() mutable -> std::optional<Task<>> {
                 if (!client_id_ || !receiver.drain()) return std::nullopt;
                 return run_handler<F&>(handler);
               });
  }

  /// Handles nothing but withdrawals until `done`, which is asked whenever the session is woken, or until the session
  /// is to end. Returns whether it was done.
  Task<bool> wait_for(FunctionRef<bool()> done);

  /// Binds the session to an admitted client. Admitting the same client again keeps its first connection.
  Task<> admit(hub::Connection connection);
  /// Sends the token that resumes this session, if it has one and has not sent it yet.
  void offer_resume_token();
  /// Lets go of all that the admitted client holds here.
  Task<> release_client();

  /// The session ends after this turn.
  void end() { ending_ = true; }

 private:
  bool is_ending() const;
  Task<> serve();
  std::optional<Task<>> take_client_message();
  std::optional<Task<>> take_interface_change();
  Task<> handle_text(std::string text);
  Task<> check_interface();
  bool may_stream_on() const;
  Task<> park();

  const SharedState shared_;
  const std::optional<std::string> resume_token_;
  bool resume_token_sent_ = false;
  std::optional<std::uint32_t> announced_epoch_;
  bool ending_ = false;
  Broadcast<>::Receiver interfaces_changed_;
  std::stop_callback<std::function<void()>> wake_on_closing_;
};

}  // namespace velnor::server
