#pragma once

#include <atomic>
#include <map>
#include <span>

#include "base/fsutil.hpp"
#include "base/guarded.hpp"
#include "cursor/shape.hpp"

namespace velnor::cursor {

/// Every shape that the pointer has had, kept as sprites and an index in the data folder's "cursors". Shapes are never
/// removed, as captures share them. Safe on any thread; what goes wrong is logged, and costs only that shape.
class Registry {
 public:
  static constexpr std::size_t kMaxShapes = 512;

  /// A damaged index counts as empty: shapes register again as they show up.
  Registry(const fs::path& data_folder, NameTable names);

  /// The shape's id, once it is stored. A new shape is written to disk on the calling thread.
  std::optional<std::string> ensure(const NativeShape& shape);

  std::optional<Meta> meta(const std::string& id) const;
  std::optional<std::string> png(const std::string& id) const;

  /// Describes the known ones among `ids` for a capture's sidecar. Sprite paths are relative to the data folder.
  json::Object sidecar_map(std::span<const std::string> ids) const;

 private:
  using Entries = std::map<std::string, Meta>;

  bool has_room();
  bool insert(const std::string& id, const Meta& meta, std::string_view png);

  const fs::path folder_;
  const NameTable names_;
  Guarded<Entries> entries_;
  std::atomic<bool> full_warned_ = false;
};

}  // namespace velnor::cursor
