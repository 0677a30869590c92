#include "platform/linux/x11/randr.hpp"

#include <algorithm>
#include <span>

#include "base/text.hpp"

namespace velnor::platform::x11 {
namespace {

constexpr const char* kLabelProperty = "_VELNOR_MONITOR_NAME";

}  // namespace

Result<Connection> open_with_randr() {
  auto x = TRY(Connection::open());
  std::pair<int, int> version;
  if (!XRRQueryVersion(x.display(), &version.first, &version.second) || version < std::pair(1, 5)) {
    return fail("the X server lacks RandR 1.5");
  }
  return x;
}

std::vector<DisplayInfo> list_displays(Connection& x) {
  int count = 0;
  const XPtr<XRRMonitorInfo, XRRFreeMonitors> monitors(XRRGetMonitors(x.display(), x.root(), True, &count));
  if (!monitors) return {};
  std::vector<DisplayInfo> displays;
  for (const XRRMonitorInfo& monitor : std::span(monitors.get(), static_cast<std::size_t>(count))) {
    if (monitor.noutput < 1) continue;
    // The root window has one scale, so a point is a pixel on every display.
    displays.push_back({.number = static_cast<DisplayNumber>(monitor.outputs[0]),
                        .bounds = {static_cast<double>(monitor.x), static_cast<double>(monitor.y),
                                   static_cast<double>(monitor.width), static_cast<double>(monitor.height)},
                        .pixel_width = static_cast<std::uint32_t>(monitor.width),
                        .main = monitor.primary != 0});
  }
  // The server puts the primary output first, if there is one.
  if (!displays.empty()) displays.front().main = true;
  return displays;
}

XPtr<XRRScreenResources, XRRFreeScreenResources> screen_resources(Connection& x) {
  return XPtr<XRRScreenResources, XRRFreeScreenResources>(XRRGetScreenResourcesCurrent(x.display(), x.root()));
}

XPtr<XRROutputInfo, XRRFreeOutputInfo> output_info(Connection& x, XRRScreenResources& resources, RROutput output) {
  return XPtr<XRROutputInfo, XRRFreeOutputInfo>(XRRGetOutputInfo(x.display(), &resources, output));
}

XPtr<XRRCrtcInfo, XRRFreeCrtcInfo> crtc_info(Connection& x, XRRScreenResources& resources, RRCrtc crtc) {
  return XPtr<XRRCrtcInfo, XRRFreeCrtcInfo>(XRRGetCrtcInfo(x.display(), &resources, crtc));
}

void select_display_changes(Connection& x) {
  XRRSelectInput(x.display(), x.root(), RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  x.sync();
}

std::optional<std::string> output_label(Connection& x, RROutput output) {
  constexpr long kLongestInWords = 64;
  Atom type = None;
  int format = 0;
  unsigned long length = 0;
  unsigned long rest = 0;
  unsigned char* bytes = nullptr;
  XRRGetOutputProperty(x.display(), output, x.atom(kLabelProperty), 0, kLongestInWords, False, False, AnyPropertyType,
                       &type, &format, &length, &rest, &bytes);
  const XPtr<unsigned char> owned(bytes);
  if (!owned || format != 8) return std::nullopt;
  return text::to_utf8_lossy({reinterpret_cast<const char*>(bytes), length});
}

void set_output_label(Connection& x, RROutput output, const std::optional<std::string>& label) {
  if (!label) return XRRDeleteOutputProperty(x.display(), output, x.atom(kLabelProperty));
  XRRChangeOutputProperty(x.display(), output, x.atom(kLabelProperty), x.atom("UTF8_STRING"), 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(label->data()), static_cast<int>(label->size()));
}

}  // namespace velnor::platform::x11
