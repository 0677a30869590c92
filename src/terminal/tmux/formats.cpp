#include "terminal/tmux/formats.hpp"

#include <array>

#include "base/crypto.hpp"
#include "base/ranges.hpp"
#include "base/text.hpp"
#include "terminal/text/plain_lines.hpp"

namespace velnor::terminal::tmux {
namespace {

constexpr std::size_t kMaxSlugLength = 24;
constexpr int kLastNameNumber = 64;
constexpr auto npos = std::string_view::npos;

std::string slug_of(std::string_view label) {
  std::string slug;
  for (const char c : text::to_lower_ascii(label)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      slug += c;
    } else if (!slug.empty() && !slug.ends_with('-')) {
      slug += '-';
    }
  }
  slug.resize(std::min(slug.size(), kMaxSlugLength));
  if (slug.ends_with('-')) slug.pop_back();
  return slug.empty() ? "device" : slug;
}

/// Cuts the last field off a line, if it has more than one.
std::optional<std::string_view> pop_field(std::string_view& line) {
  const std::size_t bar = line.rfind('|');
  if (bar == npos) return std::nullopt;
  return std::exchange(line, line.substr(0, bar)).substr(bar + 1);
}

}  // namespace

std::optional<Version> parse_version(std::string_view output) {
  output.remove_prefix(std::min(output.find_first_of("0123456789"), output.size()));
  const auto numbers = text::split(output.substr(0, output.find_first_not_of("0123456789.")), '.');
  return text::parse_number<std::uint32_t>(numbers[0]).transform([&](std::uint32_t major) {
    return Version{major, numbers.size() > 1 ? text::parse_number<std::uint32_t>(numbers[1]).value_or(0) : 0};
  });
}

std::string exact_target(std::string_view name) { return fmt::format("={}:", name); }

std::string free_session_name(std::string_view label, const std::vector<Session>& taken) {
  const std::string base = fmt::format("{}{}", kSessionPrefix, slug_of(label));
  for (int number = 1; number <= kLastNameNumber; ++number) {
    std::string name = number == 1 ? base : fmt::format("{}-{}", base, number);
    if (!contains(taken, name, &Session::name)) return name;
  }
  std::string unique = crypto::uuid_v4();
  std::erase(unique, '-');
  return fmt::format("{}-{}", base, unique);
}

/// From the right, as a name may hold the separator.
std::vector<Session> parse_sessions(std::string_view output) {
  std::vector<Session> sessions;
  for (std::string_view line : text::split(output, '\n')) {
    auto windows = pop_field(line);
    auto attached = pop_field(line);
    if (!attached) attached = std::exchange(windows, std::nullopt);
    if (text::trim(line).empty()) continue;
    sessions.push_back({std::string(line), text::trim(attached.value_or("0")) != "0",
                        text::parse_number<std::uint32_t>(text::trim(windows.value_or(""))).value_or(1)});
  }
  return sessions;
}

SessionsByTty parse_clients(std::string_view output) {
  SessionsByTty sessions;
  for (const std::string_view line : text::split(output, '\n')) {
    if (const std::size_t bar = line.find('|'); bar != npos)
      sessions.emplace(line.substr(0, bar), line.substr(bar + 1));
  }
  return sessions;
}

std::string pane_header_format(std::string_view marker, std::size_t index) {
  return fmt::format("{}|{}|#{{pane_current_command}}", marker, index);
}

PaneViews parse_pane_views(std::string_view output, std::string_view marker, std::span<const std::string> names) {
  PaneViews views;
  PaneView* current = nullptr;
  for (const std::string_view line : text::split(output, '\n')) {
    const auto fields = text::split(line, '|');
    const auto index =
        fields.size() > 2 && fields[0] == marker ? text::parse_number<std::size_t>(fields[1]) : std::nullopt;
    if (index && *index < names.size()) {
      current = &views[names[*index]];
      *current = {std::string(text::trim({fields[2].begin(), line.end()}))};
    } else if (current != nullptr) {
      current->lines.emplace_back(line);
    }
  }
  for (auto& [name, view] : views) {
    while (!view.lines.empty() && plain_lines(view.lines.back(), 1, false).empty()) view.lines.pop_back();
  }
  return views;
}

std::optional<std::string> busy_from(std::string_view command) {
  constexpr auto kShells = std::to_array<std::string_view>(
      {"sh", "nu", "zsh", "ksh", "csh", "bash", "fish", "dash", "mksh", "tcsh", "xonsh", "elvish"});
  command = text::trim(command);
  if (command.empty() || contains(kShells, command)) return std::nullopt;
  return std::string(command);
}

}  // namespace velnor::terminal::tmux
