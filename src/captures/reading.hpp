#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/work_queue.hpp"
#include "captures/capture_edit.hpp"
#include "captures/insight.hpp"
#include "captures/manifest.hpp"
#include "captures/ocr.hpp"
#include "captures/store.hpp"
#include "platform/text_recognition.hpp"

/// Reading the text of new captures and having them described on this computer, one at a time, in the background.
namespace velnor::captures {

namespace capture_edit {

/// The texts typed onto a capture's drawing, in stacking order (by z, ties in the drawing's order).
std::vector<std::string> notes_in(const json::Value& scene);

/// The lines of the stored text that the published picture shows: those that no mosaic hides, within its crop.
std::vector<std::string> visible_text(const EditRecord& record);

/// Recognition and description of captures, and the thread "capture-ocr" that runs both, in that order, for each
/// capture queued, at a lower priority than the rest of the program. Recognition runs one at a time in the process,
/// whether the thread or a page asked for it. A capture that isn't described says why in the log. Ending it stops the
/// thread after the capture in hand.
class Reading {
 public:
  /// Both outlive it.
  Reading(platform::TextRecognizer& recognizer, const insight::Bridge& model);

  /// Never waits and never fails: a capture that can't be queued is logged and left unread.
  void recognize_later(const CaptureStore& store, std::string_view id);
  /// The capture's stored text, read first when it has none.
  Result<ocr::TextPass> recognize(const CaptureStore& store, std::string_view id) const;
  /// Stores a description while describing is on. Logs what fails.
  void describe(const CaptureStore& store, std::string_view id) const;

  const insight::Bridge& model() const { return model_; }

 private:
  struct Item {
    CaptureStore store;
    std::string id;
  };

  Result<ocr::TextPass> recognize_locked(const CaptureStore& store, std::string_view id) const;

  platform::TextRecognizer& recognizer_;
  const insight::Bridge& model_;
  mutable std::mutex one_at_a_time_;
  WorkQueue<Item> queue_;
};

}  // namespace capture_edit
}  // namespace velnor::captures
