#include "mcp/tools/media.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/base64.hpp"
#include "hub/ports.hpp"

namespace velnor::mcp {
namespace {

constexpr std::size_t kDefaultLimit = 20;
constexpr std::size_t kLongestList = 200;

struct SourceArguments {
  std::optional<std::string> source_id;
  JSON_FIELDS_SNAKE(source_id)
};

struct RecordingArguments {
  std::optional<std::string> source_id;
  bool microphone = false;
  bool system_audio = false;
  bool camera = false;
  JSON_FIELDS_SNAKE(source_id, (microphone, defaulted), (system_audio, defaulted), (camera, defaulted))

  recording::AgentRecordingChannels channels() const { return {microphone, system_audio, camera}; }
};

/// The permissions that the channels asked for need.
std::vector<hub::Resource> recording_needs(const json::Value& arguments) {
  const auto args = read_arguments<RecordingArguments>(arguments);
  if (!args) return {};
  std::vector<hub::Resource> needs;
  if (args->microphone || args->system_audio) needs.push_back(hub::Resource::record_audio);
  if (args->camera) needs.push_back(hub::Resource::record_camera);
  return needs;
}

struct ListArguments {
  std::optional<std::int64_t> limit;
  JSON_FIELDS_SNAKE(limit)
};

template <class T>
json::Value to_value(const T& record) {
  return json::read<json::Value>(json::write(record)).value_or(nullptr);
}

/// The source that the agent named, or the first shared display; only what the operator shares.
Result<std::string> shared_source(const hub::Hub& hub, const std::optional<std::string>& wanted) {
  const auto shared = hub.ports().sources.list(&hub::SharedSources::approved_sources);
  if (wanted) {
    if (std::ranges::find(shared, *wanted, &protocol::MediaSource::id) == shared.end()) {
      return fail("source not shared: {}", *wanted);
    }
    return *wanted;
  }
  const auto display = std::ranges::find(shared, protocol::MediaSourceKind::display, &protocol::MediaSource::kind);
  if (display == shared.end()) return fail("no display is shared: share one under Screen sharing in Settings");
  return display->id;
}

/// The capture as an agent receives it: its picture, if it has one, and its resource in the library.
ToolResult capture_result(const captures::Capture& capture, bool with_image) {
  ToolResult result = tool_value(to_value(capture));
  if (with_image) {
    if (const auto png = fsutil::read_file(capture.path, 64 << 20)) {
      result.content.insert(result.content.begin(),
                            json::Object{{"type", "image"}, {"data", base64::encode(*png)}, {"mimeType", "image/png"}});
    }
  }
  result.content.push_back(json::Object{{"type", "resource_link"},
                                        {"uri", fmt::format("velnor://capture/{}", capture.id)},
                                        {"name", capture.file_name},
                                        {"title", capture.title}});
  return result;
}

ToolResult take_screenshot(const hub::Hub& hub, const shots::Shots& shots, const captures::CaptureStore& store,
                           const Caller& caller, const json::Value& arguments) {
  const auto args = read_arguments<SourceArguments>(arguments);
  if (!args) return tool_error(fmt::format("invalid arguments: {}", args.error()));
  const auto source = shared_source(hub, args->source_id);
  if (!source) return tool_error(source.error().text());
  const auto id = shots.capture_and_save_capture(
      *source, std::nullopt, captures::CapturedBy{captures::CapturerKind::agent, caller.agent_name});
  if (!id) return tool_error(fmt::format("the screenshot failed: {}", id.error()));
  const auto capture = store.capture(*id);
  if (!capture) return tool_error(capture.error().text());
  return capture_result(*capture, true);
}

ToolResult list_captures(const captures::CaptureStore& store, const json::Value& arguments, bool videos_only) {
  const auto args = read_arguments<ListArguments>(arguments);
  if (!args) return tool_error(fmt::format("invalid arguments: {}", args.error()));
  // An agent's own captures go straight to the archive, so it is listed too.
  auto all = store.list_captures();
  auto archived = store.list_archived();
  if (!all) return tool_error(all.error().text());
  if (!archived) return tool_error(archived.error().text());
  all->insert(all->end(), std::make_move_iterator(archived->begin()), std::make_move_iterator(archived->end()));
  std::ranges::sort(*all, std::greater<>{}, &captures::Capture::created_at);
  if (videos_only) {
    std::erase_if(*all,
                  [](const captures::Capture& capture) { return capture.media_type != captures::MediaType::video; });
  }
  const auto limit =
      static_cast<std::size_t>(std::clamp<std::int64_t>(args->limit.value_or(kDefaultLimit), 1, kLongestList));
  if (all->size() > limit) all->resize(limit);
  return tool_value(json::Object{{"captures", to_value(*all)}});
}

ToolResult done_or_error(const Result<>& outcome, std::string_view done) {
  return outcome ? tool_text(std::string(done)) : tool_error(outcome.error().text());
}

}  // namespace

void add_screenshot_tools(Toolbox& tools, const hub::Hub& hub, const shots::Shots& shots,
                          const captures::CaptureStore& store) {
  tools.emplace("take_screenshot", ToolSpec{[hub, &shots, &store](const Caller& caller, const json::Value& arguments) {
                  return take_screenshot(hub, shots, store, caller, arguments);
                }});
  tools.emplace("list_captures", ToolSpec{[&store](const Caller&, const json::Value& arguments) {
                  return list_captures(store, arguments, false);
                }});
}

void add_recording_tools(Toolbox& tools, const hub::Hub& hub, recording::Recordings& recordings,
                         const captures::CaptureStore& store) {
  tools.emplace("start_recording",
                ToolSpec{[hub, &recordings](const Caller&, const json::Value& arguments) {
                           const auto args = read_arguments<RecordingArguments>(arguments);
                           if (!args) return tool_error(fmt::format("invalid arguments: {}", args.error()));
                           const auto source = shared_source(hub, args->source_id);
                           if (!source) return tool_error(source.error().text());
                           const auto status =
                               recordings.start_recording_with_channels(*source, std::nullopt, args->channels());
                           return status ? tool_value(to_value(*status)) : tool_error(status.error().text());
                         },
                         recording_needs});
  tools.emplace("stop_recording", ToolSpec{[&recordings](const Caller&, const json::Value&) {
                  const auto capture = recordings.stop_recording();
                  return capture ? capture_result(*capture, false) : tool_error(capture.error().text());
                }});
  tools.emplace("pause_recording", ToolSpec{[&recordings](const Caller&, const json::Value&) {
                  return done_or_error(recordings.pause_recording(), "paused");
                }});
  tools.emplace("resume_recording", ToolSpec{[&recordings](const Caller&, const json::Value&) {
                  return done_or_error(recordings.resume_recording(), "recording again");
                }});
  tools.emplace("recording_status", ToolSpec{[&recordings](const Caller&, const json::Value&) {
                  const auto status = recordings.recording_status();
                  return tool_value(json::Object{{"recording", status.has_value()},
                                                 {"status", status ? to_value(*status) : json::Value(nullptr)}});
                }});
  tools.emplace("list_recordings", ToolSpec{[&store](const Caller&, const json::Value& arguments) {
                  return list_captures(store, arguments, true);
                }});
}

}  // namespace velnor::mcp
