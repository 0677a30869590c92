#pragma once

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

 private:
  explicit Pipeline(Element pipeline) : pipeline_(std::move(pipeline)) {}

  Element pipeline_;
};

}  // namespace velnor::gst
