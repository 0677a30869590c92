#include "commands/vocabulary.hpp"

#include "base/text.hpp"

namespace velnor::commands {

Result<hub::PrincipalKind> kind_arg(const std::string& kind) {
  if (const auto parsed = parse_enum<hub::PrincipalKind>(kind)) return *parsed;
  return fail("unknown principal kind {}; expected device or agent", text::quoted(kind));
}

Result<hub::PrincipalRef> principal_arg(const std::string& kind, std::string id) {
  return hub::PrincipalRef{TRY(kind_arg(kind)), std::move(id)};
}

}  // namespace velnor::commands
