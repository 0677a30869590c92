#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_names.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "captures/manifest.hpp"

/// A short title and a one-sentence summary of a capture, written by an on-device language model from what the host
/// knows of it: its kind, app, window, page, the notes drawn on it and the text read off it. The model sits behind a
/// bridge of four C functions; this system has no such model, so its own bridge always says so.
namespace velnor::captures::insight {

inline constexpr std::string_view kEngine = "apple-foundation-models";

/// What the model is told before every prompt.
inline constexpr std::string_view kInstructions =
    "You label screen captures for a screenshot tool. You are given what an app said about itself, the page it was "
    "showing if it was a browser, and the text a recognizer read off the pixels. Say what this particular capture is "
    "about \u2014 the page, the error, the document, the conversation. Never describe the window furniture, the "
    "operating system, or the fact that it is a screenshot. If the person wrote notes on top of the capture, they are "
    "the strongest signal for what mattered about it. Prefer the words already on screen over your own.";

/// What a capture is about, borrowed from the caller.
struct Subject {
  std::span<const std::string> notes;  ///< texts drawn on it
  std::span<const std::string> text;   ///< read off it, in reading order
  std::string_view kind;
  std::optional<std::string_view> app;
  std::optional<std::string_view> window_title;
  std::optional<std::string_view> url;
};

using Insight = captures::Insight;

/// Whether the model can be used. The bridge's codes are 0 to 3 in this order, 5 for `no_framework`, and 4 or any
/// other for `unknown`.
enum class Availability { ready, device_not_eligible, not_enabled, model_not_ready, no_framework, unknown };
ENUM_NAMES(Availability, "ready", "deviceNotEligible", "notEnabled", "modelNotReady", "noFramework", "unknown")

Availability availability_from_code(std::int32_t code);
/// "Ready", "DeviceNotEligible", …: how log lines and errors name it.
std::string_view debug_name(Availability availability);

/// The model's four C entry points.
struct Bridge {
  std::int32_t (*availability)();
  std::int32_t (*accepts_images)();
  /// A fresh text holding one JSON object, to be given back to `free`.
  char* (*describe)(const char* instructions, const char* prompt, std::int32_t timeout_ms);
  void (*free)(char* text);
};

/// This system's own: no model, code 5, and every description refused.
const Bridge& system_bridge();

/// Control characters made spaces, white space collapsed, and cut to `max` characters with "…" after.
std::string clip(std::string_view text, std::size_t max);
/// The lines that aren't blank, clipped to 200 characters, while they and a separator each fit in `budget`.
std::vector<std::string> gather(std::span<const std::string> lines, std::size_t budget);

/// The model's answer, also read as an array of the three.
struct Answer {
  std::string headline;
  std::string summary;
  std::optional<std::string> error;
  JSON_FIELDS_SNAKE((headline, defaulted), (summary, defaulted), error)
};
Result<Answer> parse_answer(std::string_view json);

/// The text that the model is asked about, one fact a line.
std::string prompt(const Subject& subject);
/// The first sentence, without "This screenshot shows " and its like.
std::string clean_summary(std::string_view summary);

/// Blocks for up to 30 s.
Result<Insight> describe(const Subject& subject, const Bridge& bridge = system_bridge());

}  // namespace velnor::captures::insight
