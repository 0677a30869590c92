#include "server/support/test_client.hpp"

#include "protocol/client_messages.hpp"

namespace velnor::testing {

std::string type_of(const json::Value& message) { return must(json::from_value<std::string>(message["type"])); }

std::vector<std::string> types_of(const std::vector<json::Value>& messages) {
  std::vector<std::string> types;
  for (const json::Value& message : messages) types.push_back(type_of(message));
  return types;
}

TestClient::TestClient(std::uint16_t port, std::string_view query)
    : socket_(fmt::format("ws://127.0.0.1:{}/ws{}{}", port, query.empty() ? "" : "?", query)) {}

void TestClient::send_auth(const hub::AuthRequest& credentials) {
  send(protocol::client::Auth{credentials.client_id, credentials.token, credentials.protocol_version});
}

void TestClient::log_in(const hub::AuthRequest& credentials) {
  credentials_ = credentials;
  send_auth(credentials);
  resume_token_ = *expect("resume-token")["token"].get_if<std::string>();
}

void TestClient::view(const std::string& source_id) {
  send(protocol::client::SelectSource{source_id});
  expect("saved-areas");
}

json::Value TestClient::next() {
  const auto text = socket_.receive();
  if (!text) throw std::runtime_error("the host closed the connection");
  return parse_json(*text);
}

json::Value TestClient::expect(std::string_view type) {
  while (true) {
    if (json::Value message = next(); message["type"] == type) return message;
  }
}

std::vector<json::Value> TestClient::until(std::string_view type) {
  std::vector<json::Value> messages;
  for (json::Value message = next(); message["type"] != type; message = next()) messages.push_back(message);
  return messages;
}

std::vector<json::Value> TestClient::sync() {
  send(protocol::client::Ping{"sync"});
  return until("pong");
}

std::vector<json::Value> TestClient::until_closed() {
  std::vector<json::Value> messages;
  while (const auto text = socket_.receive()) messages.push_back(parse_json(*text));
  return messages;
}

}  // namespace velnor::testing
