#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "base/async/task.hpp"
#include "base/fsutil.hpp"
#include "base/json/fields.hpp"

namespace velnor::cloud {

struct UpdateSource {
  /// The manifest's HTTPS address, in which "{{target}}" stands for the platform.
  std::string endpoint;
  /// See `MinisignKey`. With none, the updater refuses to do anything.
  std::string public_key;

  /// What the build was configured with.
  static UpdateSource built_in();
};

struct UpdateInfo {
  std::string version;
  std::string current_version;
  std::optional<std::string> notes;
  /// As in "2025-02-01 0:00:00.0 +00:00:00".
  std::optional<std::string> date;
  JSON_FIELDS(version, current_version, (notes, or_null), (date, or_null))
};

/// Finds a newer version and puts it in place of this one. docs/updates.md describes what a publisher serves. Any
/// thread may call it.
class Updater {
 public:
  Updater(Runtime& runtime, Clock& clock, UpdateSource source, std::string current_version, fs::path program);

  /// Empty when nothing newer is on offer.
  Task<Result<std::optional<UpdateInfo>>> check() const;

  /// Installs whatever is newest now; nothing is unpacked before its signature is verified. After a success, which the
  /// caller follows with a restart, it refuses to run again, as it does while it runs.
  Task<Result<>> install();

 private:
  struct Offer;

  Task<Result<std::optional<Offer>>> fetch_offer() const;
  Task<Result<>> download_and_install() const;

  Runtime& runtime_;
  Clock& clock_;
  const UpdateSource source_;
  const std::string current_version_;
  const fs::path program_;
  std::atomic_flag installing_;
};

}  // namespace velnor::cloud
