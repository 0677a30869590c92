#include "base/logging.hpp"

#include <fcntl.h>
#include <spdlog/async.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <cstring>
#include <ctime>
#include <map>
#include <set>

#include "base/env.hpp"
#include "base/log_filter.hpp"
#include "base/signal.hpp"
#include "base/unique_fd.hpp"

namespace velnor::logging {
namespace {

constexpr std::uint16_t kFilesKept = 7;
constexpr std::size_t kLinesQueued = 8192;

/// Lines are written by a thread of its own, so a slow disk or a stalled pipe never holds up the caller.
struct Writer {
  std::shared_ptr<spdlog::async_logger> logger;
  std::shared_ptr<spdlog::details::thread_pool> thread;  // Last, so that it is joined before the file is closed.
};

struct State {
  Guarded<Filter> filter{*Filter::parse("warn")};
  Guarded<std::shared_ptr<const Writer>> writer;
  Guarded<std::map<std::string, Instant, std::less<>>> last_said;
  Signal<Level, std::string_view> listeners;
};

State& state() {
  [[clang::no_destroy]] static State instance;  // Threads may log while the process exits.
  return instance;
}

/// Keeps the newest files, whatever days they are of.
void remove_old_files(const fs::path& folder) {
  std::set<fs::path> files;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename();
    if (name.starts_with("velnor.") && name.ends_with(".log")) files.insert(entry.path());
  }
  while (files.size() > kFilesKept) fs::remove(files.extract(files.begin()).value(), ignored);
}

/// One file for each local day, "velnor.YYYY-MM-DD.log", opened close-on-exec at once: a child that another thread
/// starts at that moment, such as the web engine's, must not hold the log open for as long as it runs. After `open`,
/// only the writer's thread calls it.
class DailyFile final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 public:
  static Result<std::shared_ptr<DailyFile>> open(fs::path folder) {
    auto sink = std::make_shared<DailyFile>(std::move(folder));
    TRY(sink->open_for(spdlog::log_clock::now()));
    return sink;
  }
  explicit DailyFile(fs::path folder) : folder_(std::move(folder)) {}

 private:
  void sink_it_(const spdlog::details::log_msg& message) override {
    // A day whose file can't be opened goes on in the last one.
    if (message.time >= next_day_) (void)open_for(message.time);
    spdlog::memory_buf_t line;
    formatter_->format(message, line);
    // A full disk loses lines; the log has nowhere to report that.
    (void)write_all(file_.get(), {line.data(), line.size()});
  }
  void flush_() override {}

  Result<> open_for(spdlog::log_clock::time_point at) {
    const std::time_t seconds = spdlog::log_clock::to_time_t(at);
    std::tm day{};
    ::localtime_r(&seconds, &day);
    const fs::path path =
        folder_ / fmt::format("velnor.{:04}-{:02}-{:02}.log", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
    day.tm_hour = day.tm_min = day.tm_sec = 0;
    ++day.tm_mday;
    day.tm_isdst = -1;
    next_day_ = spdlog::log_clock::from_time_t(std::mktime(&day));
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!file) return fail("opening {}: {}", path, std::strerror(errno));
    file_ = std::move(file);
    remove_old_files(folder_);
    return {};
  }

  const fs::path folder_;
  UniqueFd file_;
  spdlog::log_clock::time_point next_day_{};
};

Result<Writer> open_writer(const fs::path& folder) try {
  fs::create_directories(folder);
  auto file = TRY(DailyFile::open(folder));
  const bool plain = !env::get("NO_COLOR").value_or("").empty();
  const spdlog::sinks_init_list sinks{
      std::move(file),
      std::make_shared<spdlog::sinks::stdout_color_sink_st>(plain ? spdlog::color_mode::never
                                                                  : spdlog::color_mode::always),
  };
  Writer writer;
  writer.thread = std::make_shared<spdlog::details::thread_pool>(
      kLinesQueued, 1, [] { ::pthread_setname_np(::pthread_self(), "log-writer"); });
  writer.logger =
      std::make_shared<spdlog::async_logger>("", sinks, writer.thread, spdlog::async_overflow_policy::overrun_oldest);
  writer.logger->set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%7l%$ %v", spdlog::pattern_time_type::utc);
  writer.logger->set_level(spdlog::level::trace);
  writer.logger->flush_on(spdlog::level::trace);
  return writer;
} catch (const std::exception& exception) {
  return fail("{}", exception.what());
}

Filter filter_for(Level own) { return *Filter::parse(fmt::format("info,velnor={}", name_of(own))); }

/// Lines quote names that strangers chose. They must not forge a line or drive the operator's terminal.
std::string without_controls(std::string_view text) {
  std::string line;
  for (const char c : text) {
    if (const auto byte = static_cast<unsigned char>(c); byte < 0x20 && c != '\t') {
      line += fmt::format("\\x{:02x}", byte);
    } else {
      line += c;
    }
  }
  return line;
}

}  // namespace

void Logger::write(Level level, fmt::string_view format, fmt::format_args args) const {
  const bool allowed = state().filter.lock()->allows(target_, level);
  if (!allowed && state().listeners.empty()) return;
  const std::string line = fmt::format("{}: {}", target_, without_controls(fmt::vformat(format, args)));
  state().listeners.emit(level, line);
  if (!allowed) return;
  if (const auto writer = state().writer.copy()) {
    static_assert(static_cast<int>(Level::error) == spdlog::level::err);
    writer->logger->log(static_cast<spdlog::level::level_enum>(level), line);
  } else {
    std::fputs(fmt::format("{} {}\n", name_of(level), line).c_str(), stderr);
  }
}

Result<Subscription> init(const fs::path& folder) {
  auto writer = TRY(open_writer(folder), "initialize the rolling log file appender");
  state().writer.exchange(std::make_shared<Writer>(std::move(writer)));
  state().filter.exchange(Filter::parse(env::get("VELNOR_LOG").value_or("")).value_or(filter_for(Level::debug)));
  return Subscription([] {
    state().filter.exchange(*Filter::parse("warn"));
    state().writer.exchange(nullptr);
  });
}

void set_level(Level level) { state().filter.exchange(filter_for(level)); }

bool worth_saying(std::string_view key, Duration interval) {
  const auto last_said = state().last_said.lock();
  const Instant now = Instant::clock::now();
  const auto last = last_said->find(key);
  if (last != last_said->end() && now - last->second < interval) return false;
  last_said->insert_or_assign(std::string(key), now);
  return true;
}

Subscription listen(std::function<void(Level, std::string_view)> listener) {
  return state().listeners.connect(std::move(listener));
}

}  // namespace velnor::logging
