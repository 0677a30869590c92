#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/records.hpp"

/// What is said to tmux and what it answers, as pure functions.
namespace velnor::terminal::tmux {

using Session = protocol::TmuxSession;

struct Version {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;

  auto operator<=>(const Version&) const = default;
};

/// From the output of "tmux -V", such as "tmux next-3.4".
std::optional<Version> parse_version(std::string_view output);

/// How to name exactly this session, or its current pane. A bare name also matches longer names, and a ";" at its end
/// would end the command.
std::string exact_target(std::string_view name);

inline constexpr std::string_view kSessionPrefix = "velnor-";
/// A name made from a device's, such as "velnor-living-room-ipad-2", that none of `taken` has.
std::string free_session_name(std::string_view label, const std::vector<Session>& taken);

inline constexpr std::string_view kSessionFormat = "#{session_name}|#{session_attached}|#{session_windows}";
std::vector<Session> parse_sessions(std::string_view output);

inline constexpr std::string_view kClientFormat = "#{client_tty}|#{client_session}";
/// The session that each client shows, by the client's tty.
using SessionsByTty = std::map<std::string, std::string>;
SessionsByTty parse_clients(std::string_view output);

struct PaneView {
  std::string command;
  /// The visible screen, with colours, less the blank lines at its end.
  std::vector<std::string> lines = {};
};
using PaneViews = std::map<std::string, PaneView>;

/// The line that goes before the screen of the session at `index`. The screen must not be able to guess the marker.
std::string pane_header_format(std::string_view marker, std::size_t index);
PaneViews parse_pane_views(std::string_view output, std::string_view marker, std::span<const std::string> names);

/// A pane's current command, unless that is a shell.
std::optional<std::string> busy_from(std::string_view command);

}  // namespace velnor::terminal::tmux
