#include "recording/support/sound.hpp"

#include <gst/app/gstappsink.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gst/pipeline.hpp"
#include "gst/runtime.hpp"
#include "support/testing.hpp"

namespace velnor::testing {

void each_sample(const fs::path& file, const std::string& launch, const std::function<void(GstSample*)>& take) {
  must(gst::init());
  auto pipeline = must(gst::Pipeline::parse("filesrc name=in ! " + launch, "test decode"));
  g_object_set(pipeline.element("in").get(), "location", file.c_str(), nullptr);
  must(pipeline.set_state(GST_STATE_PLAYING));
  const gst::Element sink = pipeline.element("out");
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), 10 * GST_SECOND)) {
    take(sample);
    gst_sample_unref(sample);
  }
}

std::vector<float> decode_sound(const fs::path& file, const std::string& from) {
  std::vector<float> samples;
  each_sample(file,
              from +
                  " ! audioconvert ! audioresample ! audio/x-raw,format=F32LE,channels=1,rate=48000"
                  " ! appsink name=out sync=false",
              [&](GstSample* sample) {
                GstBuffer* buffer = gst_sample_get_buffer(sample);
                const std::size_t at = samples.size();
                samples.resize(at + gst_buffer_get_size(buffer) / sizeof(float));
                gst_buffer_extract(buffer, 0, samples.data() + at, gst_buffer_get_size(buffer));
              });
  return samples;
}

double power_of(std::span<const float> samples, double hz) {
  const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / 48000);
  double previous = 0;
  double before = 0;
  for (const float sample : samples) {
    const double next = sample + coefficient * previous - before;
    before = previous;
    previous = next;
  }
  const double n = static_cast<double>(samples.size());
  return samples.empty() ? 0 : 4 * (previous * previous + before * before - coefficient * previous * before) / (n * n);
}

double share_of(std::span<const float> samples, double hz) {
  double total = 0;
  for (const float sample : samples) total += double{sample} * sample;
  return total > 0 ? power_of(samples, hz) / (2 * total / static_cast<double>(samples.size())) : 0;
}

std::vector<double> shares_by_tenth(std::span<const float> samples, double hz) {
  std::vector<double> shares;
  for (std::size_t at = 0; at + kTenth <= samples.size(); at += kTenth) {
    shares.push_back(share_of(samples.subspan(at, kTenth), hz));
  }
  return shares;
}

double tone_share(std::span<const float> samples, double hz) {
  std::vector<double> shares = shares_by_tenth(samples, hz);
  if (shares.empty()) return 0;
  std::ranges::nth_element(shares, shares.begin() + static_cast<std::ptrdiff_t>(shares.size() / 2));
  return shares[shares.size() / 2];
}

process::Child tone(int hz, const std::string& sink) {
  return must(process::Child::spawn({{"gst-launch-1.0", "-q", "audiotestsrc", fmt::format("freq={}", hz), "volume=0.5",
                                      "is-live=false", "!", "pulsesink", "device=" + sink, "buffer-time=1000000"}}));
}

}  // namespace velnor::testing
