// Prints the least time, in milliseconds, that one frame of the screen needs on this machine: the median of a bare
// grab, conversion, encoding and decoding, with no network, no browser and nothing of the host between them.

#include <gst/app/gstappsink.h>
#include <libyuv/convert_from_argb.h>
#include <sys/shm.h>

#include <thread>

#include "bench/support/report.hpp"
#include "gst/pipeline.hpp"
#include "gst/runtime.hpp"
#include "webrtc/video/encoder.hpp"

#include "platform/linux/x11/connection.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace velnor {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 180;

Result<double> measure() {
  auto connection = TRY(platform::x11::Connection::open());
  Display* const display = connection.display();
  XShmSegmentInfo segment{.shmid = ::shmget(IPC_PRIVATE, kWidth * kHeight * 4, IPC_CREAT | 0600)};
  if (segment.shmid < 0) return fail_errno("sharing memory with the X server");
  segment.shmaddr = static_cast<char*>(::shmat(segment.shmid, nullptr, 0));
  ::shmctl(segment.shmid, IPC_RMID, nullptr);
  XShmAttach(display, &segment);
  const platform::x11::XPtr<XImage> image(
      XShmCreateImage(display, DefaultVisual(display, 0), 24, ZPixmap, segment.shmaddr, &segment, kWidth, kHeight));

  TRY(gst::init());
  const auto pipeline = TRY(gst::Pipeline::parse(
      fmt::format("appsrc name=in is-live=true do-timestamp=true format=time "
                  "caps={},width={},height={},framerate=60/1 ! {} ! "
                  "avdec_h264 thread-type=slice ! appsink name=out sync=false async=false",
                  webrtc::Encoder::kNativeCaps, kWidth, kHeight, webrtc::Encoder::description(12'000, 300)),
      "floor"));
  TRY(pipeline.set_state(GST_STATE_PLAYING));
  const gst::Element in = pipeline.element("in");
  const gst::Element out = pipeline.element("out");

  const auto nv12 = std::make_shared<std::vector<std::uint8_t>>(kWidth * kHeight * 3 / 2);
  std::vector<double> times;
  for (Instant next = Instant::clock::now(); times.size() < kFrames; next += Duration(1s) / 60) {
    std::this_thread::sleep_until(next);
    Handle<GstSample, gst_sample_unref> decoded;
    times.push_back(bench::time_ms([&] {
      XShmGetImage(display, connection.root(), image.get(), 0, 0, AllPlanes);
      libyuv::ARGBToNV12(reinterpret_cast<const std::uint8_t*>(segment.shmaddr), kWidth * 4, nv12->data(), kWidth,
                         nv12->data() + kWidth * kHeight, kWidth, kWidth, kHeight);
      gst::push(in, gst::wrap_bytes(nv12->data(), nv12->size(), nv12));
      decoded.reset(gst_app_sink_try_pull_sample(GST_APP_SINK(out.get()), 10 * GST_SECOND));
    }));
    if (!decoded) return fail("a frame was not decoded");
  }
  return bench::median(times);
}

}  // namespace
}  // namespace velnor

int main() {
  const auto floor = velnor::measure();
  if (!floor) {
    fmt::print(stderr, "{}\n", floor.error());
    return 1;
  }
  fmt::print("{}\n", *floor);
}
