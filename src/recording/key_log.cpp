#include "recording/key_log.hpp"

#include "base/json.hpp"
#include "base/text.hpp"
#include "input/mouse/watch.hpp"
#include "recording/log.hpp"

namespace velnor::recording {
namespace {

constexpr double kRepeatGap = 0.5;
constexpr double kTypingGap = 0.6;
constexpr double kFocusLookBack = 0.4;
constexpr std::size_t kMaxCharacters = 8;

bool is_typing_name(const std::string& name) { return name == "space" || name == "delete" || name == "forward_delete"; }

bool has(const std::vector<std::string>& mods, std::string_view name) {
  return std::ranges::find(mods, name) != mods.end();
}

/// A character key, typed without a shortcut modifier.
bool is_typed_character(const platform::KeyEvent& event, const std::vector<std::string>& mods) {
  return !event.name && continues_typing(event.name, mods);
}

}  // namespace

bool continues_typing(const std::optional<std::string>& name, const std::vector<std::string>& mods) {
  if (has(mods, "ctrl") || has(mods, "cmd")) return false;
  return !name || is_typing_name(*name);
}

std::optional<std::string> key_name(const platform::KeyEvent& event) {
  if (event.name) return event.name;
  std::u32string kept_points;
  std::size_t kept = 0;
  for (const char32_t point : text::decode(event.text)) {
    if (kept++ >= kMaxCharacters) break;
    // Outside the basic plane a character would take two units of a UTF-16 string, which the key's text leaves out.
    if (point >= 0x10000) continue;
    if (point >= 1 && point <= 26) {
      kept_points += static_cast<char32_t>(U'a' + point - 1);
    } else if (point >= 32 && (point < 127 || point > 159)) {
      kept_points += point;
    }
  }
  if (kept_points.empty()) return std::nullopt;
  return text::encode(kept_points);
}

void KeyLog::handle(const platform::KeyEvent& event, double at_secs) {
  if (!logging()) return;
  const std::vector<std::string> mods = input::mods_of(event.flags);
  switch (event.kind) {
    case platform::KeyEventKind::repeat: return on_repeat(event, mods, at_secs);
    case platform::KeyEventKind::down: return on_down(event, mods, at_secs);
    case platform::KeyEventKind::up: return on_up(event, mods, at_secs);
    case platform::KeyEventKind::modifiers:
      flush();
      if (mods == last_mods_) return;
      last_mods_ = mods;
      return write(false, {.kind = "mods", .mods = mods}, at_secs);
  }
}

void KeyLog::on_repeat(const platform::KeyEvent& event, const std::vector<std::string>& mods, double at_secs) {
  if (repeat_ && (repeat_->code != event.code || at_secs > repeat_->last + kRepeatGap)) flush();
  if (repeat_) {
    repeat_->last = at_secs;
    ++repeat_->count;
    return;
  }
  const bool blank = suppressed_.contains(event.code) || (run_ && run_->confirmed && is_typed_character(event, mods));
  repeat_ = Repeat{mods, blank ? std::nullopt : key_name(event), event.name, at_secs, at_secs, event.code, 1};
}

void KeyLog::on_down(const platform::KeyEvent& event, const std::vector<std::string>& mods, double at_secs) {
  flush();
  held_.insert(event.code);
  if (!continues_typing(event.name, mods)) {
    run_.reset();
    return write(false, {.kind = "down", .key = key_name(event), .code = event.code, .mods = mods}, at_secs);
  }
  std::optional<TypingRun> run = std::exchange(run_, std::nullopt);
  if (!run || at_secs > run->last + kTypingGap) run = TypingRun{};
  run->last = at_secs;
  if (event.name) {
    // Space and the deletions keep the run going without counting.
    run_ = std::move(run);
    return write(false, {.kind = "down", .key = key_name(event), .code = event.code, .mods = mods}, at_secs);
  }
  const bool was_confirmed = run->confirmed;
  run->confirmed = ++run->n > 2;
  if (!run->confirmed && !text_focus_) {
    run_ = std::move(run);
    return write(true, {.kind = "down", .key = key_name(event), .code = event.code, .mods = mods}, at_secs);
  }
  suppressed_.insert(event.code);
  run_ = std::move(run);
  write(true, {.kind = "down", .mods = mods}, at_secs);
  // Whether the run has just reached its third letter or goes on into a field that takes text, what it typed before
  // is typing too.
  if (!was_confirmed) {
    for (const std::size_t index : std::exchange(run_->rows, {})) redact_row(index);
  }
}

void KeyLog::on_up(const platform::KeyEvent& event, const std::vector<std::string>& mods, double at_secs) {
  flush();
  held_.erase(event.code);
  if (suppressed_.erase(event.code) > 0) return;
  write(is_typed_character(event, mods), {.kind = "up", .key = key_name(event), .code = event.code, .mods = mods},
        at_secs);
}

void KeyLog::write(bool typing, KeyRow row, double at_secs) {
  if (rows_.size() >= kMaxRows) {
    if (!std::exchange(full_, true)) kLog.warn("keys track full at {}; later keystrokes dropped", kMaxRows);
    return;
  }
  if (typing && run_ && run_->confirmed) row.key.reset();
  // The code tells the key as well as its name does.
  if (!row.key) row.code.reset();
  rows_.push_back({std::move(row), at_secs, typing});
  ++revision_;
  if (typing && run_ && !run_->confirmed) run_->rows.push_back(rows_.size() - 1);
}

void KeyLog::flush() {
  if (!repeat_) return;
  Repeat repeat = *std::exchange(repeat_, std::nullopt);
  const bool typing = continues_typing(repeat.name, repeat.mods) && !repeat.name;
  if (suppressed_.contains(repeat.code)) repeat.key.reset();
  write(typing, {.kind = "repeat", .key = repeat.key, .code = repeat.code, .count = repeat.count, .mods = repeat.mods},
        repeat.first);
}

void KeyLog::redact_row(std::size_t index) {
  if (index >= rows_.size()) return;
  KeyRow& row = rows_[index].row;
  if (row.key) ++revision_;
  row.key.reset();
  if (const auto code = std::exchange(row.code, std::nullopt); code && held_.contains(*code)) {
    suppressed_.insert(*code);
  }
}

void KeyLog::open_span(double at_secs) {
  if (!logging()) spans_.push_back({at_secs, std::nullopt});
  ++revision_;
}

void KeyLog::close_span(double at_secs) {
  flush();
  if (logging()) spans_.back().to_secs = std::max(at_secs, spans_.back().from_secs);
  ++revision_;
  run_.reset();
  last_mods_.clear();
}

void KeyLog::set_text_focus(bool on, double at_secs) {
  if (on == text_focus_) return;
  text_focus_ = on;
  if (!on) return;
  for (std::size_t index = rows_.size(); index-- > 0 && rows_[index].at_secs >= at_secs - kFocusLookBack;) {
    if (rows_[index].typing) redact_row(index);
  }
}

std::optional<std::string> KeyLog::encode() const {
  if (spans_.empty()) return std::nullopt;
  json::Array spans;
  for (const Span& span : spans_) {
    json::Object written{{"from_secs", span.from_secs}};
    if (span.to_secs) written.emplace("to_secs", *span.to_secs);
    spans.emplace_back(std::move(written));
  }
  json::Array events;
  for (const Written& written : rows_) {
    const KeyRow& row = written.row;
    if (row.kind == "up" && !row.key) continue;
    json::Object event{{"at_secs", written.at_secs}, {"kind", row.kind}};
    if (row.key) event.emplace("key", *row.key);
    if (row.code) event.emplace("code", *row.code);
    if (row.count) event.emplace("count", *row.count);
    if (!row.mods.empty()) {
      json::Array mods(row.mods.begin(), row.mods.end());
      event.emplace("mods", std::move(mods));
    }
    events.emplace_back(std::move(event));
  }
  const std::size_t count = events.size();
  return json::write(
      json::Object{{"count", count}, {"events", std::move(events)}, {"schema", kSchema}, {"spans", std::move(spans)}});
}

}  // namespace velnor::recording
