#include "commands/captures.hpp"

#include "captures/insight.hpp"
#include "captures/naming.hpp"
#include "hub/settings/settings.hpp"

namespace velnor::commands {
namespace {

namespace naming = captures::naming;

struct Presets {
  std::string app_and_window{naming::kDefaultTemplate};
  std::string date_and_time = "{kind} {date} at {time}";
  std::string whats_about = "{headline}";
  JSON_FIELDS(app_and_window, date_and_time, (whats_about, named("whatItsAbout")))
};

struct Variable {
  std::string_view about;
  std::string_view name;
  JSON_FIELDS(about, name)
};

struct NamingState {
  bool describes = false;
  Presets presets;
  std::string template_text;
  std::vector<Variable> variables;
  JSON_FIELDS(describes, presets, (template_text, named("template")), variables)
};

constexpr std::array<Variable, 7> kAlwaysListed{{
    {"The app that owned the window — “Velnor”.", "app"},
    {"The window's own title — “Captures”.", "window"},
    {"“Screenshot”, “Recording” or “Canvas”.", "kind"},
    {"The capture date, 2026-08-02.", "date"},
    {"The capture time, 14-31-08.", "time"},
    {"Both, as “2026-08-02 at 14-31-08”.", "datetime"},
    {"The capture's own short id — “skarun”. Always present.", "shortid"},
}};
constexpr std::array<Variable, 2> kWhileReading{{
    {"What the capture looks to be about, read off the screen — “Velnor capture settings”.", "headline"},
    {"The whole sentence the model wrote. Long for a name; usually you want {headline}.", "summary"},
}};

/// Whether captures can be described here: the model's own answers, and the reading switch.
struct InsightState {
  bool accepts_images = false;
  captures::insight::Availability availability = captures::insight::Availability::unknown;
  bool enabled = false;
  std::string_view engine = captures::insight::kEngine;
  bool offered = true;
  bool reading = false;
  JSON_FIELDS(accepts_images, availability, enabled, engine, offered, reading)
};

InsightState insight_state(const hub::Settings& settings, const captures::insight::Bridge& model) {
  InsightState state{.reading = settings.is_capture_reading_enabled()};
  state.availability = captures::insight::availability_from_code(model.availability());
  state.accepts_images = model.accepts_images() != 0;
  state.enabled = settings.is_capture_reading_enabled();
  return state;
}

NamingState naming_state(const hub::Settings& settings) {
  NamingState state{.describes = settings.is_capture_reading_enabled()};
  state.variables.assign(kAlwaysListed.begin(), kAlwaysListed.end());
  if (state.describes) state.variables.insert(state.variables.end(), kWhileReading.begin(), kWhileReading.end());
  state.template_text = settings.capture_naming();
  return state;
}

std::optional<std::string> preview(const hub::Settings& settings, std::string_view template_text,
                                   std::optional<std::string> window_title) {
  const WallTime now = std::chrono::system_clock::now();
  naming::NamingContext context{.at = naming::LocalTime{now, naming::local_offset(now)},
                                .kind = "Screenshot",
                                .shortid = "skarun",
                                .app = "Velnor",
                                .window = std::move(window_title)};
  if (settings.is_capture_reading_enabled()) {
    context.headline = "Velnor capture settings";
    context.summary = "The Captures section of Velnor’s settings, where new captures are named.";
  }
  return naming::render(template_text, context);
}

}  // namespace

void add_capture_naming_commands(Table& table, const hub::Hub& hub) {
  hub::Settings& settings = hub.settings();
  table.add("get_capture_naming", [&] { return naming_state(settings); });
  table.add("set_capture_naming", {"template"},
            [&](std::string template_text) { return settings.set_capture_naming(template_text); });
  table.add("preview_capture_naming", {"template", "windowTitle"},
            [&](std::string template_text, std::optional<std::string> window_title) {
              return preview(settings, template_text, std::move(window_title));
            });
  table.add("set_capture_reading", {"enabled"},
            [&](bool enabled) { return settings.set_capture_reading_enabled(enabled); });
  table.add("get_insight_state", [&] { return insight_state(settings, captures::insight::system_bridge()); });
}

}  // namespace velnor::commands
