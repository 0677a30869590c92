#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/input.hpp"

namespace velnor::recording {

/// One row of a recording's keys track.
struct KeyRow {
  std::string kind;
  std::optional<std::string> key;
  /// Exactly when `key` is there.
  std::optional<std::uint32_t> code;
  std::optional<std::uint32_t> count;
  std::vector<std::string> mods;
};

/// Whether a key, with these modifiers, goes on a run of typing: a character key or space, delete and forward delete,
/// unless a command or control modifier makes it a shortcut.
bool continues_typing(const std::optional<std::string>& name, const std::vector<std::string>& mods);
/// The key's name, else the characters that it types, without control characters (a control letter gives its
/// letter). Empty when neither gives anything.
std::optional<std::string> key_name(const platform::KeyEvent& event);

/// What the keyboard did while keys were logged, in spans of the recording's time. Shortcuts and navigation keys keep
/// their names; what is typed fast, or into a field that takes text, is kept without its keys, and so are the keys
/// typed just before the focus entered a field. Not thread-safe: its owner locks it.
class KeyLog {
 public:
  static constexpr std::size_t kMaxRows = 50'000;
  static constexpr std::string_view kSchema = "velnor/track.keys@1";

  /// Events outside an open span are dropped.
  void handle(const platform::KeyEvent& event, double at_secs);
  /// Opens a span unless one is open.
  void open_span(double at_secs);
  /// Writes a pending repeat, closes the open span and forgets the typing run and the modifiers.
  void close_span(double at_secs);
  void set_text_focus(bool on, double at_secs);

  /// The track's file; empty when keys were never logged.
  std::optional<std::string> encode() const;
  /// Changes whenever what `encode` gives does.
  std::uint64_t revision() const { return revision_; }

 private:
  struct Span {
    double from_secs = 0;
    std::optional<double> to_secs;
  };
  struct Written {
    KeyRow row;
    double at_secs = 0;
    bool typing = false;
  };
  struct Repeat {
    std::vector<std::string> mods;
    std::optional<std::string> key;
    std::optional<std::string> name;
    double first = 0;
    double last = 0;
    std::uint32_t code = 0;
    std::uint32_t count = 0;
  };
  struct TypingRun {
    std::vector<std::size_t> rows;
    double last = 0;
    std::uint32_t n = 0;
    bool confirmed = false;
  };

  bool logging() const { return !spans_.empty() && !spans_.back().to_secs; }
  void on_repeat(const platform::KeyEvent& event, const std::vector<std::string>& mods, double at_secs);
  void on_down(const platform::KeyEvent& event, const std::vector<std::string>& mods, double at_secs);
  void on_up(const platform::KeyEvent& event, const std::vector<std::string>& mods, double at_secs);
  void write(bool typing, KeyRow row, double at_secs);
  void flush();
  void redact_row(std::size_t index);

  std::vector<Span> spans_;
  std::vector<Written> rows_;
  std::vector<std::string> last_mods_;
  std::optional<Repeat> repeat_;
  std::optional<TypingRun> run_;
  std::set<std::uint32_t> suppressed_;
  std::set<std::uint32_t> held_;
  bool text_focus_ = false;
  bool full_ = false;
  std::uint64_t revision_ = 0;
};

}  // namespace velnor::recording
