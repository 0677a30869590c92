#include "captures/insight.hpp"

#include <algorithm>
#include <array>

#include "base/text.hpp"

namespace velnor::captures::insight {
namespace {

constexpr std::size_t kLineChars = 200;
constexpr std::size_t kNotesBudget = 400;
constexpr std::size_t kTextBudget = 3000;
constexpr std::size_t kHeadlineChars = 120;
constexpr std::size_t kSummaryChars = 400;
constexpr std::int32_t kTimeoutMs = 30'000;
/// A sentence is cut after its mark only once this many characters come before it.
constexpr std::size_t kShortestSentence = 39;
/// After a lead-in is taken off, more than this much must be left.
constexpr std::size_t kShortestRemainder = 11;

constexpr std::array<std::string_view, 12> kLeadIns = {
    "this screenshot shows ", "this screenshot is of ", "this screenshot displays ", "this screenshot captures ",
    "this image shows ",      "this image is of ",      "the screenshot shows ",     "the image shows ",
    "a screenshot of ",       "screenshot of ",         "the capture shows ",        "this is ",
};

constexpr std::array<std::string_view, 6> kDebugNames = {"Ready",         "DeviceNotEligible", "NotEnabled",
                                                         "ModelNotReady", "NoFramework",       "Unknown"};

bool blank(std::string_view text) { return text::trim(text).empty(); }

bool is_control(char32_t c) { return c < 32 || (c >= 127 && c <= 159); }

/// Cut right after the first sentence mark that ends a sentence of at least 40 characters.
std::string first_sentence(std::string_view text) {
  const std::u32string chars = text::decode(text);
  for (std::size_t i = kShortestSentence; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c != U'.' && c != U'!' && c != U'?') continue;
    if (i + 1 == chars.size() || text::is_space(chars[i + 1])) {
      return text::encode(std::u32string_view(chars).substr(0, i + 1));
    }
  }
  return std::string(text);
}

std::string without_lead_in(std::string_view trimmed) {
  const std::string lower = text::to_lower_ascii(text::first_bytes(trimmed, 32));
  for (const std::string_view lead : kLeadIns) {
    if (!lower.starts_with(lead)) continue;
    const std::string_view rest = text::trim_start(trimmed.substr(lead.size()));
    if (text::count_chars(rest) > kShortestRemainder) return text::upper_first(rest);
    break;
  }
  return std::string(trimmed);
}

std::optional<std::string_view> present(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  const std::string_view trimmed = text::trim(*value);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

Result<> refuse_nul(std::string_view text) {
  if (const auto at = text.find('\0'); at != std::string_view::npos) {
    return fail("nul byte found in provided data at position: {}", at);
  }
  return {};
}

}  // namespace

Availability availability_from_code(std::int32_t code) {
  switch (code) {
    case 0: return Availability::ready;
    case 1: return Availability::device_not_eligible;
    case 2: return Availability::not_enabled;
    case 3: return Availability::model_not_ready;
    case 5: return Availability::no_framework;
    default: return Availability::unknown;
  }
}

std::string_view debug_name(Availability availability) { return kDebugNames[static_cast<std::size_t>(availability)]; }

std::string clip(std::string_view text, std::size_t max) {
  std::u32string chars = text::decode(text);
  std::replace_if(chars.begin(), chars.end(), is_control, U' ');
  const std::string collapsed = text::collapse_spaces(text::encode(chars));
  if (text::count_chars(collapsed) <= max) return collapsed;
  return std::string(text::first_chars(collapsed, max)) + "\u2026";
}

std::vector<std::string> gather(std::span<const std::string> lines, std::size_t budget) {
  std::vector<std::string> kept;
  std::size_t total = 0;
  for (const std::string& line : lines) {
    if (blank(line)) continue;
    std::string clipped = clip(line, kLineChars);
    total += text::count_chars(clipped) + 1;
    if (total > budget) break;
    kept.push_back(std::move(clipped));
  }
  return kept;
}

Result<Answer> parse_answer(std::string_view json) { return json::read<Answer>(json); }

std::string prompt(const Subject& subject) {
  std::string out = fmt::format("Kind: {}\n", subject.kind);
  if (const auto app = present(subject.app)) out += fmt::format("App: {}\n", *app);
  if (const auto title = present(subject.window_title))
    out += fmt::format("Window title: {}\n", clip(*title, kLineChars));
  if (const auto url = present(subject.url)) out += fmt::format("Page: {}\n", clip(*url, kLineChars));
  if (const auto notes = gather(subject.notes, kNotesBudget); !notes.empty()) {
    out += "\nNotes the person drew on top of the capture:\n";
    for (const auto& note : notes) out += fmt::format("- {}\n", note);
  }
  if (const auto lines = gather(subject.text, kTextBudget); !lines.empty()) {
    out += "\nText visible in the capture:\n";
    for (const auto& line : lines) out += line + '\n';
  }
  return out;
}

std::string clean_summary(std::string_view summary) {
  return clip(first_sentence(without_lead_in(text::trim(summary))), kSummaryChars);
}

Result<Insight> describe(const Subject& subject, const Bridge& bridge) {
  const bool no_page = !subject.url || blank(*subject.url);
  if (no_page && std::all_of(subject.notes.begin(), subject.notes.end(), blank) &&
      std::all_of(subject.text.begin(), subject.text.end(), blank)) {
    return fail("nothing was readable in the capture");
  }
  if (const std::int32_t code = bridge.availability(); code != 0) {
    return fail("the on-device model is unavailable ({})", debug_name(availability_from_code(code)));
  }
  const std::string asked = prompt(subject);
  TRY(refuse_nul(kInstructions));
  TRY(refuse_nul(asked));
  char* reply = bridge.describe(std::string(kInstructions).c_str(), asked.c_str(), kTimeoutMs);
  if (!reply) return fail("the model bridge returned nothing");
  const std::string answer_text = text::to_utf8_lossy(reply);
  bridge.free(reply);

  auto answer = parse_answer(answer_text);
  if (!answer) return fail("{}", answer.error().message());
  if (answer->error) return fail("{}", *answer->error);
  Insight insight{.engine = std::string(kEngine),
                  .headline = clip(text::trim(answer->headline), kHeadlineChars),
                  .summary = clean_summary(answer->summary)};
  if (insight.headline.empty() && insight.summary.empty()) return fail("the model answered with nothing");
  return insight;
}

}  // namespace velnor::captures::insight
