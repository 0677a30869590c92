#pragma once

#include <optional>
#include <string>

#include "base/json.hpp"

/// What a code sheet was typeset from, kept with the capture so that it can be typeset again. The host stores these
/// values and hands them back without reading them.
namespace velnor::captures::code {

/// Where the text came from.
enum class CodeOrigin { selection, text, elements, typed };
ENUM_NAMES(CodeOrigin, "selection", "text", "elements", "typed")

struct CodeSource {
  std::string text;
  std::string lang;
  std::string theme;
  std::string filename;
  std::optional<std::string> frame;
  CodeOrigin origin = CodeOrigin::selection;
  JSON_FIELDS(text, lang, theme, (filename, defaulted), (frame, defaulted), (origin, defaulted))

  bool operator==(const CodeSource&) const = default;
};

}  // namespace velnor::captures::code
