#include "cloud_client/describe.hpp"

#include <array>

#include "base/json.hpp"
#include "base/text.hpp"

namespace velnor::cloud_client {
namespace {

constexpr std::pair<std::string_view, std::string_view> kContentTypes[] = {
    {"png", "image/png"},   {"jpg", "image/jpeg"},    {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
    {"webp", "image/webp"}, {"svg", "image/svg+xml"}, {"mp4", "video/mp4"},         {"mov", "video/quicktime"},
    {"webm", "video/webm"}, {"txt", "text/plain"},    {"log", "text/plain"},        {"pdf", "application/pdf"},
    {"htm", "text/html"},   {"html", "text/html"},    {"json", "application/json"},
};

constexpr std::size_t kMaxQuotedChars = 200;

}  // namespace

std::string_view content_type_for(std::string_view name) {
  const std::string extension = text::to_lower_ascii(name.substr(name.rfind('.') + 1));
  for (const auto& [known, type] : kContentTypes) {
    if (known == extension) return type;
  }
  return "application/octet-stream";
}

std::string human_size(std::uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  constexpr std::array kUnits{"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  for (; value >= 1024 && unit + 1 < kUnits.size(); ++unit) value /= 1024;
  return fmt::format("{:.1f} {}", value, kUnits[unit]);
}

std::optional<std::string> error_message_in(std::string_view body) {
  const json::Value answer = json::read<json::Value>(text::to_utf8_lossy(body)).value_or(nullptr);
  const auto* message = answer["error"]["message"].get_if<std::string>();
  if (message == nullptr || message->empty()) return std::nullopt;
  return *message;
}

std::string describe_error_body(std::string_view body) {
  return error_message_in(body).value_or(text::to_utf8_lossy(text::first_chars(text::trim(body), kMaxQuotedChars)));
}

}  // namespace velnor::cloud_client
