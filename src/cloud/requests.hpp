#pragma once

#include "base/json/value.hpp"
#include "cloud/account/credentials.hpp"
#include "net/client.hpp"

/// How the host calls the service's API. Redirects are never followed, so a key reaches only the address it is sent to.
namespace velnor::cloud {

net::Headers key_header(const Credentials& credentials);

/// An answer whose body can't be read counts as one with an empty body.
net::ClientRequest get_request(std::string url, net::Headers headers);
net::ClientRequest post_request(std::string url, net::Headers headers, json::Raw body);

}  // namespace velnor::cloud
