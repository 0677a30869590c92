#include "camera_ext/support/programs.hpp"

#include <gst/app/gstappsink.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "camera_ext/frame_pipe.hpp"
#include "support/testing.hpp"

namespace velnor::testing {

Program::Program(std::vector<std::string> argv, bool with_input) {
  Pipe lines = must(make_pipe());
  std::optional<Pipe> input;
  if (with_input) input = must(make_pipe());
  child_.emplace(
      must(process::Child::spawn({std::move(argv)}, {.in = input ? input->read.get() : -1, .err = lines.write.get()})));
  if (input) input_ = std::move(input->write);
  reader_ = start_thread("test-lines", [this, from = std::move(lines.read)](std::stop_token) {
    std::array<char, 4096> chunk{};
    while (true) {
      const ssize_t got = ::read(from.get(), chunk.data(), chunk.size());
      if (got <= 0) return;
      text_.lock()->append(chunk.data(), static_cast<std::size_t>(got));
    }
  });
}

Program::~Program() {
  if (child_) child_->signal(SIGTERM);
}

int Program::count(std::string_view line) const {
  const std::string all = text();
  int found = 0;
  for (std::size_t at = 0; (at = all.find(line, at)) != std::string::npos; at += line.size()) ++found;
  return found;
}

bool Program::says(std::string_view line, int times) const {
  return eventually([&] { return count(line) >= times; });
}

bool Program::write(std::string_view bytes) const { return write_all(input_.get(), bytes).has_value(); }

process::ExitStatus Program::wait() {
  const auto status = child_->wait();
  reader_.join();
  return status;
}

void Program::stop() {
  child_->signal(SIGTERM);
  wait();
  child_.reset();
}

std::string header(std::uint32_t magic, std::uint32_t width, std::uint32_t height, std::uint32_t bytes_per_row) {
  const auto bytes = camera_ext::frame_pipe::encode({magic, width, height, bytes_per_row});
  return {bytes.begin(), bytes.end()};
}

std::string solid(std::array<std::uint8_t, 4> bgra) {
  std::string pixels(kFrameBytes, '\0');
  for (std::size_t at = 0; at < pixels.size(); at += 4) std::memcpy(pixels.data() + at, bgra.data(), 4);
  return pixels;
}

std::string solid_frame(std::array<std::uint8_t, 4> bgra) {
  return header(camera_ext::frame_pipe::kMagic, 1280, 720, kStride) + solid(bgra);
}

std::vector<std::uint8_t> next_frame(const gst::Pipeline& pipeline, std::chrono::seconds timeout) {
  GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(pipeline.element("out").get()),
                                                   std::chrono::nanoseconds(timeout).count());
  if (sample == nullptr) return {};
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  std::vector<std::uint8_t> bytes(gst_buffer_get_size(buffer));
  gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
  gst_sample_unref(sample);
  return bytes;
}

}  // namespace velnor::testing
