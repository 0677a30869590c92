#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velnor::net {

/// Header fields in the order they travel in. A name may repeat.
using Headers = std::vector<std::pair<std::string, std::string>>;

/// The first field called `name`, compared without regard to case.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

/// False for control characters other than tab, with which a value could end its line.
bool is_valid_header_value(std::string_view value);

/// The code with its standard reason phrase: "502 Bad Gateway".
std::string status_text(int status);

struct Response {
  int status = 200;
  Headers headers = {};
  std::string body = {};

  bool ok() const { return status >= 200 && status <= 299; }
};

}  // namespace velnor::net
