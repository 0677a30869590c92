#include "commands/library.hpp"

#include <fmt/ranges.h>

#include "base/text.hpp"
#include "captures/capture_play.hpp"
#include "captures/downloads.hpp"
#include "cloud/account/credentials.hpp"
#include "cloud/files.hpp"
#include "commands/async.hpp"
#include "platform/desktop_services.hpp"

namespace velnor::commands {
namespace {

namespace clipboard = captures::clipboard;
using captures::Capture;
using Captures = std::vector<Capture>;
using Ids = std::vector<std::string>;

constexpr std::string_view kNoConsumer = "no consumer is connected (run `velnor watch` or `velnor poll`)";

/// The page is told only the outermost sentence of a library failure.
template <class T>
Result<T> outermost(Result<T> result) {
  if (result) return result;
  return std::unexpected(Error(result.error().message()));
}

std::string path_text(const fs::path& path) { return text::to_utf8_lossy(path.native()); }

Result<Captures> live(const Library& library) { return outermost(library.store.list_captures()); }

/// The live list, read once for both the captures panel and the page.
Result<Captures> refresh(const Library& library) {
  const std::uint64_t push = library.hud.push_ticket();
  auto records = library.store.list_captures();
  if (!records) {
    library.hud.push_state();
    return outermost(std::move(records));
  }
  library.hud.push_state(push, *records);
  return records;
}

/// Archives in order; the first failure ends it, and what was archived before stays so.
Result<std::vector<fs::path>> archive_all(const Library& library, std::span<const Capture> records) {
  std::vector<fs::path> folders;
  for (const Capture& record : records) folders.push_back(TRY(outermost(library.store.archive_capture(record.id))));
  return folders;
}

Result<Captures> copy(const Library& library, const Ids& ids) {
  const Captures records = TRY(outermost(captures::ready_captures(library.store, ids)));
  std::vector<fs::path> files;
  for (const Capture& record : records) files.emplace_back(record.path);
  TRY(clipboard::copy_files(library.clipboard.desktop(), files));
  TRY(archive_all(library, records));
  return refresh(library);
}

Result<Captures> send(const Library& library, const Ids& ids) {
  if (!library.watchers.has_watchers() && !library.polls.has_sessions()) return fail("{}", kNoConsumer);
  const Captures records = TRY(outermost(captures::ready_captures(library.store, ids)));
  std::vector<std::string> folders;
  for (const fs::path& folder : TRY(archive_all(library, records))) folders.push_back(path_text(folder));
  const std::string line = watch::capture_line(folders);
  library.watchers.emit(line);
  library.polls.enqueue(line);
  return refresh(library);
}

Result<Captures> delete_all_of(const Library& library, const Ids& ids) {
  std::optional<Error> first;
  for (const std::string& id : ids) {
    if (auto deleted = library.store.delete_capture(id); !deleted && !first) first = Error(deleted.error().message());
  }
  Captures records = TRY(refresh(library));
  if (first) return std::unexpected(std::move(*first));
  return records;
}

Result<Captures> archive(const Library& library, const Ids& ids) {
  for (const std::string& id : ids) TRY(outermost(library.store.archive_capture(id)));
  return refresh(library);
}

enum class Share { public_file, encrypted_link };

/// A public file's own address, else its share page's; or the encrypted link, whose key is in its fragment.
Result<std::string> address_of(const cloud::Credentials& credentials, const fs::path& file, Share share) {
  if (share == Share::encrypted_link) {
    auto shared = cloud::upload_link_path(credentials, file);
    if (!shared) return fail("{}", shared.error().message);
    return shared->url;
  }
  auto completed = cloud::upload_path(credentials, file);
  if (!completed) return fail("{}", completed.error().message);
  if (completed->file.public_url) return *completed->file.public_url;
  if (completed->share_url) return *completed->share_url;
  return fail("upload succeeded but the cloud returned no URL");
}

/// One file, on the blocking pool, with the sign-in as it is stored now. The failure of the task itself, rather than
/// one that the upload gives, is told apart.
Task<Result<std::string>> upload_one(Runtime& runtime, const hub::Hub& hub, fs::path file, Share share) {
  const auto credentials = cloud::stored(hub.relay());
  if (!credentials) co_return fail("not signed in to Velnor Cloud");
  co_return co_await run_blocking(runtime, [credentials = *credentials, file, share]() -> Result<std::string> {
    try {
      return address_of(credentials, file, share);
    } catch (...) {
      return fail("upload task failed: {}", describe_failure(std::current_exception()));
    }
  });
}

/// Each file in turn, never two at once; the first failure drops what came before. The addresses go onto the clipboard
/// too.
Task<Result<std::string>> upload_selection(Runtime& runtime, Library library, Ids ids, Share share) {
  auto records = outermost(captures::ready_captures(library.store, ids));
  if (!records) co_return std::unexpected(std::move(records).error());
  std::vector<std::string> addresses;
  for (const Capture& record : *records) {
    auto address = co_await upload_one(runtime, library.hub, record.path, share);
    if (!address) co_return std::unexpected(std::move(address).error());
    addresses.push_back(std::move(*address));
  }
  std::string joined = fmt::format("{}", fmt::join(addresses, "\n"));
  auto copied = co_await library.clipboard.copy_text(joined);
  if (!copied) co_return std::unexpected(std::move(copied).error());
  co_return joined;
}

Task<Result<std::string>> upload_capture(Runtime& runtime, Library library, std::string id) {
  auto record = outermost(library.store.capture(id));
  if (!record) co_return std::unexpected(std::move(record).error());
  auto address = co_await upload_one(runtime, library.hub, record->path, Share::public_file);
  if (!address) co_return address;
  auto copied = co_await library.clipboard.copy_text(*address);
  if (!copied) co_return std::unexpected(std::move(copied).error());
  co_return address;
}

Result<std::string> save_to_downloads(const captures::CaptureStore& store, const std::string& id) {
  return path_text(TRY(outermost(captures::save_capture_to_downloads(store, id))));
}

Result<std::string> download(const captures::CaptureStore& store, const std::string& id) {
  const std::string saved = TRY(save_to_downloads(store, id));
  TRY(outermost(platform::reveal(saved)));
  return saved;
}

Result<> reveal(const captures::CaptureStore& store, const std::string& id) {
  const Capture record = TRY(outermost(store.capture(id)));
  return outermost(platform::reveal(record.path));
}

void add_listing(Table& table, const Library& library) {
  table.add("captures_list", [library] { return live(library); });
  table.add("captures_list_archived", [library] { return outermost(library.store.list_archived()); });
  table.add("captures_get", {"captureId"}, [library](std::string id) -> std::optional<Capture> {
    auto record = library.store.capture(id);
    if (!record) return std::nullopt;
    return std::move(*record);
  });
  table.add("captures_set_title", {"captureId", "title"}, [library](std::string id, std::string title) -> Result<> {
    if (library.pending_canvas.set_title(id, title)) return {};
    TRY(outermost(library.store.set_title(id, title)));
    // The panel lists captures by their titles.
    library.hud.push_state();
    return {};
  });
}

void add_batches(Table& table, const Library& library) {
  table.add("captures_archive", {"captureIds"}, [library](Ids ids) { return archive(library, ids); });
  table.add("captures_unarchive_capture", {"captureId"}, [library](std::string id) -> Result<Captures> {
    TRY(outermost(library.store.unarchive_capture(id)));
    return refresh(library);
  });
  table.add("captures_trash_capture", {"captureId"}, [library](std::string id) -> Result<Captures> {
    TRY(outermost(library.store.delete_capture(id)));
    return outermost(library.store.list_archived());
  });
  table.add("captures_delete_all_archived", [library]() -> Result<Captures> {
    TRY(outermost(library.store.delete_all_archived()));
    return outermost(library.store.list_archived());
  });
  table.add("captures_delete", {"captureIds"}, [library](Ids ids) { return delete_all_of(library, ids); });
  table.add("captures_copy", {"captureIds"}, [library](Ids ids) { return copy(library, ids); });
  table.add("captures_send", {"captureIds"}, [library](Ids ids) { return send(library, ids); });
  table.add("captures_copy_capture", {"captureId"}, [library](std::string id) -> Result<> {
    const Capture record = TRY(outermost(library.store.capture(id)));
    const fs::path file(record.path);
    return clipboard::copy_files(library.clipboard.desktop(), std::span(&file, 1));
  });
}

void add_files(Table& table, Runtime& runtime, const Library& library) {
  const captures::CaptureStore& store = library.store;
  add_async(table, runtime, "captures_save_capture", {"captureId"}, [&runtime, &store](std::string id) {
    return run_blocking(runtime, [&store, id] { return save_to_downloads(store, id); });
  });
  add_async(table, runtime, "captures_download_capture", {"captureId"}, [&runtime, &store](std::string id) {
    return run_blocking(runtime, [&store, id] { return download(store, id); });
  });
  add_async(table, runtime, "captures_reveal_capture", {"captureId"}, [&runtime, &store](std::string id) {
    return run_blocking(runtime, [&store, id] { return reveal(store, id); });
  });
  add_async(table, runtime, "captures_upload", {"captureIds"}, [&runtime, library](Ids ids) {
    return upload_selection(runtime, library, std::move(ids), Share::public_file);
  });
  add_async(table, runtime, "captures_upload_link", {"captureIds"}, [&runtime, library](Ids ids) {
    return upload_selection(runtime, library, std::move(ids), Share::encrypted_link);
  });
  add_async(table, runtime, "captures_upload_capture", {"captureId"},
            [&runtime, library](std::string id) { return upload_capture(runtime, library, std::move(id)); });
}

void add_editing(Table& table, Runtime& runtime, const Library& library) {
  table.add("capture_edit_save_draft", {"captureId", "submission"},
            [library](std::string id, captures::capture_edit::EditSubmission submission) -> Result<> {
              if (library.pending_canvas.get(id)) {
                return fail("a canvas has to be saved once before an edit to it can be parked");
              }
              return captures::capture_edit::save_draft(library.store, id, submission);
            });
  table.add("capture_edit_discard_draft", {"captureId"}, [library](std::string id) {
    if (library.pending_canvas.get(id)) return library.pending_canvas.abandon(id);
    captures::capture_edit::discard_draft(library.store, id);
  });
  add_async(table, runtime, "capture_ocr", {"captureId"},
            [&runtime, library](std::string id) -> Task<Result<captures::ocr::TextPass>> {
              if (library.pending_canvas.get(id)) co_return fail("a canvas has nothing on it that was not drawn there");
              co_return co_await run_blocking(runtime,
                                              [library, id] { return library.reading.recognize(library.store, id); });
            });
  add_async(table, runtime, "capture_play_open", {"captureId"}, [&runtime, library](std::string id) {
    return run_blocking(runtime, [library, id] { return outermost(captures::capture_play::open(library.store, id)); });
  });
}

void add_clipboard(Table& table, Runtime& runtime, const clipboard::Clipboard& pasteboard) {
  add_async(table, runtime, "read_clipboard", [&pasteboard] { return pasteboard.read(); });
  table.add("write_clipboard", {"text"},
            [&pasteboard](std::string text) { return clipboard::copy_text(pasteboard.desktop(), std::move(text)); });
}

}  // namespace

void add_library_commands(Table& table, Runtime& runtime, const Library& library) {
  add_listing(table, library);
  add_batches(table, library);
  add_files(table, runtime, library);
  add_editing(table, runtime, library);
  add_clipboard(table, runtime, library.clipboard);
}

}  // namespace velnor::commands
