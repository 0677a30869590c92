#include "terminal/environment.hpp"

#include <clocale>

#include "base/env.hpp"
#include "base/utility.hpp"

namespace velnor::terminal {
namespace {

std::string utf8_locale() {
  constexpr const char* kPreferred = "en_US.UTF-8";
  const Handle<std::remove_pointer_t<locale_t>, ::freelocale> installed(
      ::newlocale(LC_CTYPE_MASK, kPreferred, nullptr));
  return installed ? kPreferred : "C.UTF-8";
}

}  // namespace

std::optional<Variable> utf8_locale_override() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const std::string locale = text::to_lower_ascii(env::utf8(name).value_or(""));
    if (locale.empty()) continue;
    if (locale.contains("utf-8") || locale.contains("utf8")) return std::nullopt;
    return Variable{name, utf8_locale()};
  }
  return Variable{"LANG", utf8_locale()};
}

process::Command with_utf8_locale(process::Command command) {
  if (const auto locale = utf8_locale_override()) command.env[locale->name] = locale->value;
  return command;
}

std::string quote(std::string_view text) {
  std::string word = "'";
  for (const char c : text) word += c == '\'' ? std::string_view(R"('\'')") : std::string_view(&c, 1);
  return word + '\'';
}

}  // namespace velnor::terminal
