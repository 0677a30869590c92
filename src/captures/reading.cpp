#include "captures/reading.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "base/text.hpp"
#include "base/time_text.hpp"
#include "captures/log.hpp"

namespace velnor::captures {
namespace capture_edit {
namespace {

/// Background reading yields to everything the operator is waiting for.
constexpr int kReadingNiceness = 10;

}  // namespace

std::vector<std::string> notes_in(const json::Value& scene) {
  const auto* shapes = scene["shapes"].get_if<json::Array>();
  if (shapes == nullptr) return {};
  std::vector<std::pair<double, std::string>> notes;
  for (const json::Value& shape : *shapes) {
    const json::Value& fields = shape["fields"];
    const auto* type = fields["type"].get_if<std::string>();
    const auto* deleted = fields["deleted"].get_if<bool>();
    const auto* text = fields["geometry"]["text"].get_if<std::string>();
    if (type == nullptr || *type != "text" || (deleted != nullptr && *deleted) || text == nullptr) continue;
    const std::string_view trimmed = text::trim(*text);
    if (trimmed.empty()) continue;
    notes.emplace_back(fields["z"].as_number().value_or(0), std::string(trimmed));
  }
  std::ranges::stable_sort(notes, {}, &std::pair<double, std::string>::first);
  std::vector<std::string> texts;
  for (auto& [z, note] : notes) texts.push_back(std::move(note));
  return texts;
}

std::vector<std::string> visible_text(const EditRecord& record) {
  if (!record.ocr) return {};
  std::vector<ocr::Region> mosaics;
  for (const auto& [x, y, width, height] : record.mosaics) mosaics.push_back({x, y, width, height});
  auto outside = ocr::pass_outside(*record.ocr, mosaics);
  if (!outside) return {};
  std::optional<ocr::TextPass> shown = std::move(outside);
  if (record.crop) {
    const auto crop = image::region_to_pixels(*record.crop, record.frame.width, record.frame.height);
    if (!crop) return {};
    shown = ocr::pass_in_crop(*shown, crop->clamped(record.frame.width, record.frame.height));
    if (!shown) return {};
  }
  std::vector<std::string> texts;
  for (const ocr::TextLine& line : shown->lines) texts.push_back(line.text);
  return texts;
}

Reading::Reading(platform::TextRecognizer& recognizer, const insight::Bridge& model)
    : recognizer_(recognizer),
      model_(model),
      queue_(
          "capture-ocr",
          [this](Item& item, std::stop_token) {
            if (auto pass = recognize(item.store, item.id); !pass) {
              kEditLog.warn("capture {}: not read: {}", item.id, pass.error());
            }
            describe(item.store, item.id);
          },
          [] { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kReadingNiceness); }) {}

void Reading::recognize_later(const CaptureStore& store, std::string_view id) {
  if (auto queued = queue_.push({store, std::string(id)}); !queued) {
    kEditLog.warn("capture {}: not queued for reading: spawning the capture text reader: {}", id, queued.error());
  }
}

Result<ocr::TextPass> Reading::recognize(const CaptureStore& store, std::string_view id) const {
  TRY(CaptureStore::check_id(id));
  if (auto record = read_record(store, id); record && record->ocr) return *record->ocr;
  const std::lock_guard one(one_at_a_time_);
  return recognize_locked(store, id);
}

Result<ocr::TextPass> Reading::recognize_locked(const CaptureStore& store, std::string_view id) const {
  auto record = read_record(store, id);
  if (!record) return fail("capture {} is not editable", id);
  if (record->ocr) return *record->ocr;
  if (record->is_canvas()) return fail("capture {} is a canvas — there is nothing on it that was not drawn there", id);
  if (record->is_code()) return fail("capture {} was typeset — its text is the code block, read exactly", id);
  const fs::path frame = store.root() / CaptureStore::kSources / record->frame.file;
  const std::string png = TRY(fsutil::read_file(frame), "reading {:?}", frame.string());
  const auto started = std::chrono::steady_clock::now();
  auto read = ocr::read(png, recognizer_);
  if (!read) return std::unexpected(read.error().to_error());
  ocr::TextPass pass = std::move(*read);
  kEditLog.info("capture {}: read {} lines of text in {}", id, pass.lines.size(),
                elapsed_text(std::chrono::steady_clock::now() - started));
  // Read again, so that what others stored meanwhile is kept; only the text is replaced. A capture deleted meanwhile is
  // not written back.
  const auto lock = store.lock_records();
  TRY(store.require_capture(id));
  EditRecord latest = read_record(store, id).value_or(std::move(*record));
  latest.ocr = pass;
  TRY(write_record(store, id, latest));
  return pass;
}

void Reading::describe(const CaptureStore& store, std::string_view id) const {
  if (!store.describing()) return;
  const auto record = read_record(store, id);
  if (!record) return;
  const CaptureContext context = store.capture_context(id).value_or(CaptureContext{});
  const std::vector<std::string> notes = record->scene ? notes_in(*record->scene) : std::vector<std::string>{};
  const std::vector<std::string> text = visible_text(*record);
  const insight::Subject subject{.notes = notes,
                                 .text = text,
                                 .kind = "Screenshot",
                                 .app = context.app,
                                 .window_title = context.window_title,
                                 .url = context.url};
  const auto started = std::chrono::steady_clock::now();
  auto described = insight::describe(subject, model_);
  if (!described) {
    kEditLog.info("capture {}: not described: {}", id, described.error());
    return;
  }
  kEditLog.info("capture {}: described in {} — {:?}", id, elapsed_text(std::chrono::steady_clock::now() - started),
                described->headline);
  if (auto stored = store.set_insight(id, *described); !stored) {
    kEditLog.warn("capture {}: description not kept: {}", id, stored.error());
  }
}

}  // namespace capture_edit
}  // namespace velnor::captures
