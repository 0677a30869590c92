#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// Words for files and failures.
namespace velnor::cloud_client {

/// The MIME type that the service is told, going by what follows the last dot.
std::string_view content_type_for(std::string_view name);

/// "1023 B", "1.5 KB", and so on up to TB.
std::string human_size(std::uint64_t bytes);

/// The text in the service's `{"error": {"message": …}}`, if that is what the body holds.
std::optional<std::string> error_message_in(std::string_view body);

/// The service's own message, or else how the body starts.
std::string describe_error_body(std::string_view body);

}  // namespace velnor::cloud_client
