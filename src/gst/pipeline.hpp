#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "gst/handles.hpp"

namespace velnor::gst {

/// A pipeline that stops when it is destroyed, which waits for its threads. What its elements report on the bus is
/// logged as it happens; none of it stops the pipeline.
class Pipeline {
 public:
  /// Builds it from a launch line. `label` starts its log lines.
  static Result<Pipeline> parse(const std::string& description, std::string label);

  Pipeline(Pipeline&&) = default;
  ~Pipeline();

  /// The element that the launch line gave this name.
  Element element(const char* name) const;

  Result<> set_state(GstState state) const;

  /// Waits until the stream has reached every sink, or an element has failed: the error's text comes back. Fails also
  /// when `timeout` passes first.
  Result<> wait_for_end(std::chrono::milliseconds timeout) const;

  struct Ending;

 private:
  Pipeline(Element pipeline, std::shared_ptr<Ending> ending)
      : pipeline_(std::move(pipeline)), ending_(std::move(ending)) {}

  Element pipeline_;
  std::shared_ptr<Ending> ending_;
};

}  // namespace velnor::gst
