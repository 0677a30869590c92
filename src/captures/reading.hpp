#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/work_queue.hpp"
#include "captures/capture_edit.hpp"
#include "captures/manifest.hpp"
#include "captures/store.hpp"
#include "captures/text_pass.hpp"

/// Reading the text of new captures and having them described on this computer, one at a time, in the background.
namespace velnor::captures {

namespace ocr {

/// Recognises the text of a PNG picture.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual Result<TextPass> read(std::string_view png) const = 0;
};

/// What recognition answers while no reader is installed.
inline constexpr std::string_view kUnavailable = "text recognition is unavailable";

}  // namespace ocr

namespace insight {

/// Whether the on-device model can be used, from the model's own code for it.
enum class Availability { ready, device_not_eligible, not_enabled, model_not_ready, no_framework, unknown };

/// The code that says there is no model framework on this system at all.
inline constexpr int kNoFramework = 5;

Availability availability_of(int code);
/// As pages read it: "ready", "deviceNotEligible", …
std::string_view json_name(Availability availability);
/// As log lines name it: "Ready", "NoFramework", …
std::string_view debug_name(Availability availability);

/// What a description is made from.
struct Subject {
  std::string kind;
  std::optional<std::string> app;
  std::optional<std::string> window_title;
  std::optional<std::string> url;
  std::vector<std::string> notes;
  std::vector<std::string> text;
};

/// The on-device language model that describes a capture. It may take up to 30 s a call.
class Model {
 public:
  virtual ~Model() = default;
  virtual int availability_code() const = 0;
  virtual bool accepts_images() const = 0;
  virtual Result<Insight> describe(const Subject& subject) const = 0;
};

}  // namespace insight

namespace capture_edit {

/// The texts typed onto a capture's drawing, in stacking order (by z, ties in the drawing's order).
std::vector<std::string> notes_in(const json::Value& scene);

/// The lines of the stored text that the published picture shows: those that no mosaic hides, within its crop.
std::vector<std::string> visible_text(const EditRecord& record);

/// Recognition and description of captures, and the thread "capture-ocr" that runs both, in that order, for each
/// capture queued, at a lower priority than the rest of the program. Recognition runs one at a time in the process,
/// whether the thread or a page asked for it. Without a reader, recognition fails with `ocr::kUnavailable`; without a
/// model, no capture is described, and each says why in the log. Ending it stops the thread after the capture in hand.
class Reading {
 public:
  Reading(const ocr::Reader* reader, const insight::Model* model);

  /// Never waits and never fails: a capture that can't be queued is logged and left unread.
  void recognize_later(const CaptureStore& store, std::string_view id);
  /// The capture's stored text, read first when it has none.
  Result<ocr::TextPass> recognize(const CaptureStore& store, std::string_view id) const;
  /// Stores a description while describing is on. Logs what fails.
  void describe(const CaptureStore& store, std::string_view id) const;

  const insight::Model* model() const { return model_; }

 private:
  struct Item {
    CaptureStore store;
    std::string id;
  };

  Result<ocr::TextPass> recognize_locked(const CaptureStore& store, std::string_view id) const;

  const ocr::Reader* reader_;
  const insight::Model* model_;
  mutable std::mutex one_at_a_time_;
  WorkQueue<Item> queue_;
};

}  // namespace capture_edit
}  // namespace velnor::captures
