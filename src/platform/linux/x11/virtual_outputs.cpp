#include "platform/linux/x11/virtual_outputs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "platform/linux/x11/randr.hpp"
#include "platform/linux/x11/requests.hpp"

#include <X11/Xatom.h>

namespace velnor::platform::x11 {
namespace {

constexpr std::string_view kModePrefix = "velnor-";

template <class T>
std::span<T> items(T* first, int count) {
  return {first, static_cast<std::size_t>(std::max(count, 0))};
}

/// Other clients neither see the steps of a change nor act between them.
class ServerGrab {
 public:
  explicit ServerGrab(Connection& x) : x_(x) { XGrabServer(x_.display()); }
  ServerGrab(const ServerGrab&) = delete;
  ServerGrab& operator=(const ServerGrab&) = delete;
  ~ServerGrab() {
    XUngrabServer(x_.display());
    x_.sync();
  }

 private:
  Connection& x_;
};

Atom claim_of(Connection& x, RROutput output) {
  return x.atom(fmt::format("_VELNOR_VIRTUAL_MONITOR_{}", output).c_str());
}

bool has_property(Connection& x, RROutput output, const char* name) {
  int count = 0;
  const XPtr<Atom> properties(XRRListOutputProperties(x.display(), output, &count));
  return std::ranges::count(items(properties.get(), count), x.atom(name)) > 0;
}

struct Slot {
  RROutput output;
  RRCrtc crtc;
};

/// Some drivers call an output connected once it has been used; only a real monitor has an EDID.
std::optional<Slot> find_free_slot(Connection& x) {
  const auto resources = screen_resources(x);
  if (!resources) return std::nullopt;
  for (const RROutput output : items(resources->outputs, resources->noutput)) {
    const auto info = output_info(x, *resources, output);
    if (!info || info->crtc != None || output_label(x, output)) continue;
    if (info->connection != RR_Disconnected && has_property(x, output, RR_PROPERTY_RANDR_EDID)) continue;
    for (const RRCrtc crtc : items(info->crtcs, info->ncrtc)) {
      const auto user = crtc_info(x, *resources, crtc);
      if (user && user->noutput == 0) return Slot{output, crtc};
    }
  }
  return std::nullopt;
}

/// Timings with reduced blanking. No signal is sent, so they only have to add up.
RRMode add_mode(Connection& x, RROutput output, const VirtualDisplaySpec& spec, const DisplayMode& mode) {
  std::string name = fmt::format("{}{:04x}-{:04x}-{:08x}-{}-{}x{}", kModePrefix, spec.vendor_id, spec.product_id,
                                 spec.serial, output, mode.width, mode.height);
  XRRModeInfo info{};
  info.name = name.data();
  info.nameLength = static_cast<unsigned>(name.size());
  info.width = mode.width;
  info.hSyncStart = mode.width + 48;
  info.hSyncEnd = mode.width + 80;
  info.hTotal = mode.width + 160;
  info.height = mode.height;
  info.vSyncStart = mode.height + 3;
  info.vSyncEnd = mode.height + 8;
  info.vTotal = mode.height + 32;
  info.dotClock = static_cast<unsigned long>(mode.refresh_rate * info.hTotal * info.vTotal);
  info.modeFlags = RR_HSyncPositive | RR_VSyncNegative;
  const RRMode id = XRRCreateMode(x.display(), x.root(), &info);
  XRRAddOutputMode(x.display(), output, id);
  return id;
}

/// RandR has no request for this, but drivers without hardware offer these properties.
void set_physical_size(Connection& x, RROutput output, double width_mm, double height_mm) {
  for (const auto& [name, size] : {std::pair("WIDTH_MM", width_mm), std::pair("HEIGHT_MM", height_mm)}) {
    if (!has_property(x, output, name)) continue;
    const long value = std::lround(size);
    XRRChangeOutputProperty(x.display(), output, x.atom(name), XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&value), 1);
  }
}

/// Makes the root window just hold every display and reach (right, bottom), at the density it had.
void fit_screen(Connection& x, int right = 0, int bottom = 0) {
  for (const DisplayInfo& display : list_displays(x)) {
    right = std::max(right, static_cast<int>(display.bounds.x + display.bounds.width));
    bottom = std::max(bottom, static_cast<int>(display.bounds.y + display.bounds.height));
  }
  if (right == 0 || bottom == 0) return;
  const int screen = XDefaultScreen(x.display());
  const double mm_per_pixel =
      static_cast<double>(XDisplayWidthMM(x.display(), screen)) / XDisplayWidth(x.display(), screen);
  XRRSetScreenSize(x.display(), x.root(), right, bottom, static_cast<int>(std::lround(right * mm_per_pixel)),
                   static_cast<int>(std::lround(bottom * mm_per_pixel)));
}

/// Switches the output on, right of all other displays and level with the highest.
Result<> show_after_others(Connection& x, Slot slot, RRMode mode, unsigned width, unsigned height) {
  auto others = list_displays(x);
  std::erase_if(others, [&](const DisplayInfo& display) { return display.number == slot.output; });
  int left = 0;
  int top = others.empty() ? 0 : static_cast<int>(others.front().bounds.y);
  for (const DisplayInfo& other : others) {
    left = std::max(left, static_cast<int>(other.bounds.x + other.bounds.width));
    top = std::min(top, static_cast<int>(other.bounds.y));
  }

  ErrorTrap trap(x);
  fit_screen(x, left + static_cast<int>(width), top + static_cast<int>(height));
  const auto resources = screen_resources(x);
  const bool shown = resources && XRRSetCrtcConfig(x.display(), resources.get(), slot.crtc, CurrentTime, left, top,
                                                   mode, RR_Rotate_0, &slot.output, 1) == RRSetConfigSuccess;
  if (const int error = trap.check(); !shown || error != Success) return fail("X error {}", error);
  return {};
}

void release_while_grabbed(Connection& x, RROutput output) {
  const auto resources = screen_resources(x);
  const auto info = resources ? output_info(x, *resources, output) : nullptr;
  if (!info) return;
  if (info->crtc != None) {
    XRRSetCrtcConfig(x.display(), resources.get(), info->crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
  }
  for (const XRRModeInfo& mode : items(resources->modes, resources->nmode)) {
    if (!std::string_view(mode.name, mode.nameLength).starts_with(kModePrefix)) continue;
    if (std::ranges::count(items(info->modes, info->nmode), mode.id) == 0) continue;
    XRRDeleteOutputMode(x.display(), output, mode.id);
    XRRDestroyMode(x.display(), mode.id);
  }
  set_physical_size(x, output, 0, 0);
  set_output_label(x, output, std::nullopt);
  XSetSelectionOwner(x.display(), claim_of(x, output), None, CurrentTime);
  fit_screen(x);
}

}  // namespace

bool has_free_output(Connection& x) { return find_free_slot(x).has_value(); }

Result<DisplayNumber> light_free_output(Connection& x, const VirtualDisplaySpec& spec) {
  const ServerGrab grab(x);
  const auto slot = find_free_slot(x);
  if (!slot) return fail("no output is free");
  XSetSelectionOwner(x.display(), claim_of(x, slot->output), x.root(), CurrentTime);
  set_output_label(x, slot->output, spec.name);
  set_physical_size(x, slot->output, spec.width_mm, spec.height_mm);
  std::vector<RRMode> modes;
  for (const DisplayMode& mode : spec.modes) modes.push_back(add_mode(x, slot->output, spec, mode));

  const auto shown = show_after_others(x, *slot, modes.front(), spec.modes.front().width, spec.modes.front().height);
  if (!shown) release_while_grabbed(x, slot->output);
  TRY(shown, "switching the output on");
  return static_cast<DisplayNumber>(slot->output);
}

Result<> append_output(Connection& x, DisplayNumber output, DisplayNumber main) {
  const ServerGrab grab(x);
  const auto resources = screen_resources(x);
  const auto info = resources ? output_info(x, *resources, output) : nullptr;
  const auto crtc = info && info->crtc != None ? crtc_info(x, *resources, info->crtc) : nullptr;
  if (!crtc) return fail("the output is off");
  const auto displays = list_displays(x);
  if (!displays.empty() && displays.front().number == output) XRRSetOutputPrimary(x.display(), x.root(), main);
  TRY(show_after_others(x, {output, info->crtc}, crtc->mode, crtc->width, crtc->height));
  fit_screen(x);
  return {};
}

void release_output(Connection& x, DisplayNumber output) {
  const ServerGrab grab(x);
  release_while_grabbed(x, output);
}

void release_abandoned_outputs(Connection& x) {
  const auto resources = screen_resources(x);
  if (!resources) return;
  for (const RROutput output : items(resources->outputs, resources->noutput)) {
    if (!output_label(x, output)) continue;
    const ServerGrab grab(x);
    if (XGetSelectionOwner(x.display(), claim_of(x, output)) == None) release_while_grabbed(x, output);
  }
}

}  // namespace velnor::platform::x11
