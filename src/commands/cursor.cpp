#include "commands/cursor.hpp"

#include <set>

#include "commands/async.hpp"
#include "cursor/sprites.hpp"

namespace velnor::commands {
namespace {

using Sprites = std::map<std::string, cursor::SpriteInfo>;

/// An id that is listed again is drawn once: the same shape in the same texture gives the same sprite, and a page
/// that lists one many times would otherwise keep the pool drawing it.
Sprites sprites_of(const std::vector<std::string>& shapes, const std::string& texture,
                   const cursor::Registry& registry) {
  Sprites sprites;
  for (const std::string& shape : std::set(shapes.begin(), shapes.end())) {
    if (auto sprite = cursor::sprite_info(shape, texture, registry)) sprites.emplace(shape, *std::move(sprite));
  }
  return sprites;
}

}  // namespace

void add_cursor_commands(Table& table, Runtime& runtime, const cursor::Registry& registry, platform::Cursor& system) {
  add_async(table, runtime, "cursor_textures", {"shape", "texture"},
            [&](std::optional<std::string> shape, std::optional<std::string> texture) {
              return run_blocking(runtime, [&registry, &system, shape, texture] {
                return cursor::catalog(shape, texture, registry, system);
              });
            });
  add_async(table, runtime, "cursor_sprites", {"shapes", "texture"},
            [&](std::vector<std::string> shapes, std::string texture) {
              return run_blocking(runtime,
                                  [&registry, shapes, texture] { return sprites_of(shapes, texture, registry); });
            });
}

}  // namespace velnor::commands
