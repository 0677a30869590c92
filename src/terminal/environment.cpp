#include "terminal/environment.hpp"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <clocale>

#include "base/env.hpp"
#include "base/utility.hpp"

namespace velnor::terminal {
namespace {

std::optional<std::string> text_variable(const char* name) {
  auto value = env::get(name);
  return value && !value->empty() && text::is_utf8(*value) ? value : std::nullopt;
}

std::string utf8_locale() {
  constexpr const char* kPreferred = "en_US.UTF-8";
  const Handle<std::remove_pointer_t<locale_t>, ::freelocale> installed(
      ::newlocale(LC_CTYPE_MASK, kPreferred, nullptr));
  return installed ? kPreferred : "C.UTF-8";
}

}  // namespace

std::string login_shell() {
  if (auto shell = text_variable("SHELL")) return *shell;
  passwd entry{};
  passwd* found = nullptr;
  std::array<char, 16384> buffer;
  ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
  return found != nullptr && *entry.pw_shell != '\0' ? entry.pw_shell : "/bin/sh";
}

std::optional<Variable> utf8_locale_override() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const auto locale = text_variable(name).transform(text::to_lower_ascii);
    if (!locale) continue;
    if (locale->contains("utf-8") || locale->contains("utf8")) return std::nullopt;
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
