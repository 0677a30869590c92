#include "platform/linux/shell/glib_log.hpp"

#include <glib.h>

#include <mutex>
#include <string_view>

#include "base/logging.hpp"
#include "base/text.hpp"

namespace velnor::platform::gtk {
namespace {

logging::Level level_of(GLogLevelFlags flags) {
  if ((flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0) return logging::Level::error;
  if ((flags & G_LOG_LEVEL_WARNING) != 0) return logging::Level::warn;
  if ((flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) != 0) return logging::Level::info;
  return logging::Level::debug;
}

std::string_view value_of(const GLogField& field) {
  const auto* text = static_cast<const char*>(field.value);
  if (text == nullptr) return {};
  return field.length < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(field.length));
}

void log_line(logging::Level level, const logging::Logger& log, std::string_view message) {
  switch (level) {
    case logging::Level::error: return log.error("{}", message);
    case logging::Level::warn: return log.warn("{}", message);
    case logging::Level::info: return log.info("{}", message);
    default: return log.debug("{}", message);
  }
}

GLogWriterOutput write_line(GLogLevelFlags flags, const GLogField* fields, gsize count, gpointer) {
  std::string_view message;
  std::string_view domain = "glib";
  for (const GLogField& field : std::span(fields, count)) {
    const std::string_view key = field.key;
    if (key == "MESSAGE") message = value_of(field);
    if (key == "GLIB_DOMAIN" && !value_of(field).empty()) domain = value_of(field);
  }
  const std::string target = text::to_lower_ascii(domain);
  log_line(level_of(flags), logging::Logger(target), message);
  if ((flags & G_LOG_FLAG_FATAL) != 0) return g_log_writer_default(flags, fields, count, nullptr);
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

void forward_glib_log() {
  static std::once_flag installed;
  std::call_once(installed, [] { g_log_set_writer_func(write_line, nullptr, nullptr); });
}

}  // namespace velnor::platform::gtk
