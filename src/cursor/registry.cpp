#include "cursor/registry.hpp"

#include "base/logging.hpp"
#include "image/png.hpp"

namespace velnor::cursor {
namespace {

constexpr logging::Logger kLog{"velnor::cursor_shape"};

constexpr std::string_view kFolderName = "cursors";
constexpr std::string_view kIndexName = "index.json";

struct Index {
  std::map<std::string, Meta> entries;
  json::Value schema = "velnor/cursors@1";
  JSON_FIELDS(entries, (schema, defaulted))
};

Result<Index> read_index(const fs::path& folder) {
  return json::read<Index>(TRY(fsutil::read_file(folder / kIndexName)));
}

std::string sprite_name(const std::string& id) { return id + ".png"; }

}  // namespace

Registry::Registry(const fs::path& data_folder, NameTable names)
    : folder_(data_folder / kFolderName), names_(std::move(names)) {
  if (const auto made = fsutil::ensure_dir(folder_); !made) {
    kLog.warn("cursor registry unavailable at {}: {}", folder_, made.error());
  }
  if (auto index = read_index(folder_)) entries_.exchange(std::move(index->entries));
}

std::optional<std::string> Registry::ensure(const NativeShape& shape) {
  std::string id = shape_id(shape);
  if (entries_.lock()->contains(id)) return id;
  if (!has_room()) return std::nullopt;

  const auto normalized = normalize(shape, names_);
  if (!normalized) return std::nullopt;
  const auto png = image::encode_png_with(normalized->sprite, image::PngCompression::fast);
  if (!png || !insert(id, normalized->meta, *png)) return std::nullopt;
  kLog.debug("registered cursor shape {}", id);
  return id;
}

bool Registry::has_room() {
  if (entries_.lock()->size() < kMaxShapes) return true;
  if (!full_warned_.exchange(true)) {
    kLog.warn(
        "cursor registry full at {} shapes; new shapes will report as unrecognized (an animated cursor can do this)",
        kMaxShapes);
  }
  return false;
}

bool Registry::insert(const std::string& id, const Meta& meta, std::string_view png) {
  if (!kLog.warn_if_failed(fsutil::write_atomic(folder_ / sprite_name(id), png), "writing cursor sprite " + id)) {
    return false;
  }
  entries_.lock()->insert_or_assign(id, meta);
  const std::string index = json::write(Index{entries_.copy()}, json::Style::pretty);
  kLog.warn_if_failed(fsutil::write_atomic(folder_ / kIndexName, index), "writing cursor registry index");
  return true;
}

std::optional<Meta> Registry::meta(const std::string& id) const {
  const auto entries = entries_.lock();
  const auto found = entries->find(id);
  return found == entries->end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::string> Registry::png(const std::string& id) const {
  if (!entries_.lock()->contains(id)) return std::nullopt;
  auto file = fsutil::read_file(folder_ / sprite_name(id));
  return file ? std::optional(*std::move(file)) : std::nullopt;
}

json::Object Registry::sidecar_map(std::span<const std::string> ids) const {
  json::Object described;
  for (const std::string& id : ids) {
    const auto known = meta(id);
    if (!known) continue;
    json::Object entry{{"hotspot", json::Array{known->hotspot[0], known->hotspot[1]}},
                       {"png", fmt::format("{}/{}", kFolderName, sprite_name(id))},
                       {"size_pt", json::Array{known->size_pt[0], known->size_pt[1]}}};
    if (known->name) entry["name"] = *known->name;
    described[id] = std::move(entry);
  }
  return described;
}

}  // namespace velnor::cursor
