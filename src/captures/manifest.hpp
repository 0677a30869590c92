#pragma once

#include <optional>
#include <string>

#include "base/fsutil.hpp"
#include "base/json.hpp"

/// The metadata of one capture folder, "manifest.json": the only place that keeps the operator's title, the archive
/// marks, what was captured, the on-device description and who asked for the capture.
namespace velnor::captures {

inline constexpr std::string_view kManifestSchema = "velnor/capture@1";
inline constexpr std::string_view kManifestFile = "manifest.json";

enum class CapturerKind { agent, client };
ENUM_NAMES(CapturerKind, "agent", "client")

/// Who took a capture that the operator did not take himself.
struct CapturedBy {
  CapturerKind kind{};
  std::string name;
  JSON_FIELDS_SNAKE(kind, name)

  bool operator==(const CapturedBy&) const = default;
};

/// What the on-device model says a capture shows.
struct Insight {
  std::string engine;
  std::string headline;
  std::string summary;
  JSON_FIELDS_SNAKE(engine, headline, summary)

  bool operator==(const Insight&) const = default;
};

struct Manifest {
  std::string schema{kManifestSchema};
  std::string title;
  std::string created;
  std::string app_version;
  /// Its presence is what makes a capture archived.
  std::optional<std::string> archived;
  std::optional<std::string> backed_up;
  std::optional<std::string> app;
  std::optional<std::string> window_title;
  std::optional<std::string> url;
  std::optional<Insight> guessed;
  bool canvas = false;
  bool code = false;
  std::optional<CapturedBy> captured_by;
  JSON_FIELDS_SNAKE(schema, (title, defaulted), (created, defaulted), (app_version, defaulted), archived, backed_up,
                    app, window_title, url, guessed, (canvas, if_true), (code, if_true), captured_by)

  bool operator==(const Manifest&) const = default;
};

/// Reads a manifest's text. Only the schema must be there; a repeated key, a wrong type or trailing text fails.
Result<Manifest> parse_manifest(std::string_view text);

/// None when the file can't be read or isn't a manifest.
std::optional<Manifest> read_manifest(const fs::path& folder);
Result<> write_manifest(const fs::path& folder, const Manifest& manifest);

/// The creation time of a file or folder, else its modification time; empty when neither is known.
std::string created_at(const fs::path& path);
/// The modification time in milliseconds since the epoch, 0 when unknown.
std::int64_t revision_of(const fs::path& file);

}  // namespace velnor::captures
