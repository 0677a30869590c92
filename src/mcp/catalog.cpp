#include "mcp/catalog.hpp"

#include <algorithm>

namespace velnor::mcp {
namespace {

constexpr std::string_view kNoArguments = R"({"type":"object","properties":{},"additionalProperties":false})";

constexpr ToolInfo kScreenshots[] = {
    {"take_screenshot", "Take a screenshot", "Captures a display or a window into the library and returns the image.",
     "Takes a screenshot of a shared display or window of this computer, stores it in the captures library and "
     "returns the image with a velnor://capture/<id> resource. Without source_id it captures the main display.",
     R"({"type":"object","properties":{"source_id":{"type":"string","description":"A display or window id from list_client_options; the main display when left out"}},"additionalProperties":false})"},
    {"list_captures", "List captures", "Lists the newest captures of the library.",
     "Lists the newest captures of the library (screenshots, recordings, canvases), archived ones too, newest "
     "first, with their ids, titles and files.",
     R"({"type":"object","properties":{"limit":{"type":"integer","minimum":1,"maximum":200,"description":"At most this many; 20 when left out"}},"additionalProperties":false})"},
};

constexpr ToolInfo kAccessibility[] = {
    {"read_accessibility_tree", "Read the accessibility tree",
     "Reads the accessibility tree of a shared display or window.",
     "Reads the accessibility tree of a shared display or window of this computer: the roles, labels, values, "
     "actions and frames of its elements, as the applications report them. Source ids come from list_client_options.",
     R"({"type":"object","properties":{"source_id":{"type":"string","description":"The display or window whose elements to read"}},"required":["source_id"],"additionalProperties":false})",
     "accessibility-tree"},
};

constexpr ToolInfo kClientPreview[] = {
    {"list_client_options", "List client options", "Lists the screens, networks and modes a client may be opened with.",
     "Lists what a web client opened for you may show and use: the shared displays and windows, the network "
     "interfaces, the modes and whether a virtual monitor is possible. Call it before open_client_preview.",
     kNoArguments},
    {"open_client_preview", "Open a client preview", "Asks the operator to open a web client for the agent.",
     "Asks to open a web client of this host for you, such as a browser that shows a display. The operator may be "
     "asked first. Answers a link that opens the client, valid until it expires.",
     R"({"type":"object","properties":{"source_id":{"type":"string","description":"The display or window to show"},"interface_id":{"type":"string","description":"The network interface whose address the link uses"},"mode":{"type":"string","description":"One of the modes of list_client_options"},"virtual_monitor":{"type":"object","description":"Show a new virtual monitor of this size, in points","properties":{"width":{"type":"number"},"height":{"type":"number"}},"additionalProperties":false}},"additionalProperties":false})"},
};

constexpr ToolInfo kRecording[] = {
    {"start_recording", "Start recording", "Starts a screen recording.",
     "Starts recording a display or window to a video in the captures library. It records no sound and no camera "
     "unless asked: the microphone and the computer's sound need the operator's leave to record audio, the webcam's "
     "corner the leave to record the camera, and the operator may be asked first.",
     R"({"type":"object","properties":{"source_id":{"type":"string","description":"The display or window; the main display when left out"},"microphone":{"type":"boolean","description":"Record the microphone"},"system_audio":{"type":"boolean","description":"Record the sound that the computer plays"},"camera":{"type":"boolean","description":"Show the webcam in a corner of the video"}},"additionalProperties":false})"},
    {"stop_recording", "Stop recording", "Stops the recording and stores it.",
     "Stops the running recording and stores it in the captures library; answers the capture.", kNoArguments},
    {"pause_recording", "Pause recording", "Pauses the running recording.", "Pauses the running recording.",
     kNoArguments},
    {"resume_recording", "Resume recording", "Resumes a paused recording.", "Resumes a paused recording.",
     kNoArguments},
    {"recording_status", "Recording status", "Tells whether a recording runs.",
     "Tells whether a recording runs, of which source, for how long and whether it is paused.", kNoArguments},
    {"list_recordings", "List recordings", "Lists the stored recordings.",
     "Lists the recordings of the captures library, newest first.",
     R"({"type":"object","properties":{"limit":{"type":"integer","minimum":1,"maximum":200}},"additionalProperties":false})"},
};

constexpr ToolInfo kTerminal[] = {
    {"run_command", "Run a command", "Runs a shell command on this computer and returns its output.",
     "Runs one command line in the user's login shell on this computer, without a terminal, and answers its exit "
     "code, standard output and standard error (each cut to its first and last 16 KiB). It starts in cwd, else where "
     "your last command ended.",
     R"({"type":"object","properties":{"command":{"type":"string","description":"The command line"},"cwd":{"type":"string","description":"An absolute path of the folder to run it in"},"timeout_secs":{"type":"integer","minimum":1,"maximum":600,"description":"Stop it after this long; 60 when left out"}},"required":["command"],"additionalProperties":false})"},
};

constexpr ToolInfo kCloud[] = {
    {"list_cloud_files", "List cloud files", "Lists the files shared through the Velnor account.",
     "Lists the files stored in the signed-in Velnor account, newest first.", kNoArguments},
    {"share_capture", "Share a capture", "Uploads a capture and answers a private link.",
     "Uploads a capture of the library, encrypted, to the signed-in Velnor account and answers a link that opens "
     "it. The key travels only in the link.",
     R"({"type":"object","properties":{"capture_id":{"type":"string","description":"The capture's id"}},"required":["capture_id"],"additionalProperties":false})"},
};

constexpr ToolGroup kGroups[] = {
    {"screenshots", "Screenshots", "Take screenshots and read the captures library.", kScreenshots},
    {"accessibility", "Accessibility", "Read what applications show, element by element.", kAccessibility},
    {"client-preview", "Client previews", "Open web clients of this host for agents.", kClientPreview},
    {"recording", "Recording", "Record the screen.", kRecording},
    {"terminal", "Terminal", "Run shell commands.", kTerminal},
    {"cloud", "Cloud", "Share captures through the Velnor account.", kCloud},
};

struct ToolView {
  std::string name;
  std::string title;
  std::string summary;
  bool enabled = false;
  std::optional<std::string> waits_for;
  JSON_FIELDS(name, title, summary, enabled, (waits_for, or_null))
};

struct GroupView {
  std::string key;
  std::string label;
  std::string description;
  bool enabled = false;
  std::vector<ToolView> tools;
  JSON_FIELDS(key, label, description, enabled, tools)
};

struct CatalogView {
  std::vector<GroupView> groups;
  JSON_FIELDS(groups)
};

}  // namespace

std::span<const ToolGroup> tool_groups() { return kGroups; }

const ToolInfo* find_tool(std::string_view name) {
  for (const ToolGroup& group : kGroups) {
    for (const ToolInfo& tool : group.tools) {
      if (tool.name == name) return &tool;
    }
  }
  return nullptr;
}

bool is_offered(const ToolInfo& tool, const Names& disabled, const Names& experiments) {
  if (disabled.contains(std::string(tool.name))) return false;
  return tool.experiment.empty() || experiments.contains(std::string(tool.experiment));
}

json::Raw tool_catalog_json(const Names& disabled, const Names& experiments) {
  CatalogView view;
  for (const ToolGroup& group : kGroups) {
    GroupView& shown = view.groups.emplace_back(
        GroupView{std::string(group.key), std::string(group.label), std::string(group.description)});
    for (const ToolInfo& tool : group.tools) {
      // The switch is the operator's and says so whatever the experiment; the experiment is named beside it.
      const bool enabled = !disabled.contains(std::string(tool.name));
      const bool waits = !tool.experiment.empty() && !experiments.contains(std::string(tool.experiment));
      shown.tools.push_back({std::string(tool.name), std::string(tool.title), std::string(tool.summary), enabled,
                             waits ? std::optional<std::string>(tool.experiment) : std::nullopt});
      shown.enabled = shown.enabled || enabled;
    }
  }
  return json::to_raw(view);
}

std::optional<std::vector<std::string>> tools_in_group(std::string_view key) {
  const auto* group = std::ranges::find(kGroups, key, &ToolGroup::key);
  if (group == std::end(kGroups)) return std::nullopt;
  std::vector<std::string> names;
  for (const ToolInfo& tool : group->tools) names.emplace_back(tool.name);
  return names;
}

}  // namespace velnor::mcp
