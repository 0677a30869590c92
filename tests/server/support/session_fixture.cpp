#include "server/support/session_fixture.hpp"

namespace velnor::testing {
namespace {

using namespace protocol::client;

class NoteTaker final : public server::Feature {
 public:
  NoteTaker(server::Session& session, Guarded<std::vector<std::string>>& notes) : session_(session), notes_(notes) {
    session.on<Key>([this](const Key& key) { note("key " + key.key); });
    session.on<RequestAxTree>([this](const RequestAxTree& request) { note("tree " + request.source_id); });
  }

  Task<> admitted() override { co_return note("admitted " + *session_.client_id()); }
  Task<> view_changed() override { co_return note("view " + session_.viewed().value_or("none")); }
  Task<> peer_started() override { co_return note("peer"); }
  Task<> release(std::string client_id, bool last_session) override {
    co_return note("release " + client_id + (last_session ? " last" : ""));
  }

 private:
  void note(std::string text) { notes_.lock()->push_back(std::move(text)); }

  server::Session& session_;
  Guarded<std::vector<std::string>>& notes_;
};

}  // namespace

void SessionFixture::restart_with(std::vector<server::FeatureFactory> features) {
  features.push_back(server::feature<NoteTaker>(notes_));
  server_.emplace(host_, std::move(features));
}

bool SessionFixture::sessions_come_to(std::size_t count) {
  return eventually([&] { return server_->sessions().count() == count; });
}

}  // namespace velnor::testing
