#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ax/desktop.hpp"
#include "base/async/task.hpp"
#include "base/clock.hpp"
#include "base/work_queue.hpp"
#include "captures/code_source.hpp"
#include "captures/store.hpp"
#include "platform/text_recognition.hpp"
#include "shots/crop_windows.hpp"
#include "shots/flow.hpp"
#include "shots/pending.hpp"

namespace velnor::shots {

namespace code {

/// The PNG bytes of a sheet that the crop page sends as a data URL: "the code sheet did not arrive as a PNG data URL"
/// for any other kind of URL, or for Base64 that is not strict.
Result<std::string> sheet_png(std::string_view data_url);

/// Saves a typeset sheet as a capture that keeps the text it was typeset from, so that the editor can typeset it again.
/// The sheet is stored as it came; recognition never reads it. Blocks.
Result<captures::Capture> take(const captures::CaptureStore& store, std::string_view source,
                               const captures::code::CodeSource& code, std::string sheet,
                               const std::optional<crop::CodeSelection>& selection, double scale, WallTime now);

}  // namespace code

/// The crop page's code mode: the text read off a frozen display, the whole value of an element whose text was cut,
/// and the sheet that the page typeset. Any thread.
class CodeCapture {
 public:
  /// All of them outlive it. Without a desktop, no element's text can be had.
  CodeCapture(Runtime& runtime, Shots& shots, const captures::CaptureStore& store, crop::PendingCapture& pending,
              crop::CropWindows& windows, platform::TextRecognizer& recognizer, const ax::Desktop* desktop,
              hub::Hub hub);

  /// Reads the text of a display's backdrop on the thread "crop-text", at a lower priority, and sends its lines to that
  /// display's window, unless the opening has moved on by then. Returns at once; does nothing without a backdrop.
  void read_text(std::string source);
  /// For each id, the element's whole value now, or none: recognised lines have no element. Blocks.
  std::vector<std::optional<std::string>> node_texts(const std::vector<std::string>& ids) const;
  /// Ends the open capture, saves the sheet and opens it for editing. With no capture open the sheet is dropped.
  Task<Result<>> take_code(std::string source, double scale, captures::code::CodeSource code, std::string sheet);

 private:
  struct Reading {
    std::string source;
    crop::CropImage image;
    std::uint64_t generation = 0;
  };
  void read(const Reading& reading);

  Runtime& runtime_;
  Shots& shots_;
  const captures::CaptureStore& store_;
  crop::PendingCapture& pending_;
  crop::CropWindows& windows_;
  platform::TextRecognizer& recognizer_;
  const ax::Desktop* desktop_;
  hub::Hub hub_;
  WorkQueue<Reading> readings_;
};

}  // namespace velnor::shots
