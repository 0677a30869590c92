#pragma once

#include "protocol/client_messages.hpp"

/// What a message must pass before any feature sees it. Permissions are for the features to check.
namespace velnor::server {

/// A relay session negotiates its peer first, as the client can say nothing else without one.
bool acts_before_auth(const protocol::ClientMessage& message, bool is_relay);

/// The source that the message would read or act on, and that the client must therefore be allowed to see.
const std::string* guarded_source(const protocol::ClientMessage& message);

}  // namespace velnor::server
