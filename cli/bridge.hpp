#pragma once

#include "cli/sign_in.hpp"

namespace velnor::cli {

/// Relays newline-delimited JSON-RPC between standard I/O and the host's `/mcp`, until standard input ends. Requests
/// run side by side, so that a call waiting for the operator holds up nothing else.
int run_bridge(SignIn& sign_in);

/// Prints the capture feed's lines as they come: `/watch` stays open, `/poll` is asked again and again.
int run_watch(SignIn& sign_in);
int run_poll(SignIn& sign_in);

}  // namespace velnor::cli
