#include "cloud/requests.hpp"

namespace velnor::cloud {

net::Headers key_header(const Credentials& credentials) { return {{"x-api-key", credentials.api_key}}; }

net::ClientRequest get_request(std::string url, net::Headers headers) {
  return {.url = std::move(url), .headers = std::move(headers), .status_suffices = true};
}

net::ClientRequest post_request(std::string url, net::Headers headers, json::Raw body) {
  net::ClientRequest request = get_request(std::move(url), std::move(headers));
  request.method = "POST";
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = std::move(body.text);
  return request;
}

}  // namespace velnor::cloud
