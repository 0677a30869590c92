#include "mcp/tools.hpp"

namespace velnor::mcp {
namespace {

json::Value text_item(std::string text) { return json::Object{{"type", "text"}, {"text", std::move(text)}}; }

}  // namespace

ToolResult tool_text(std::string text) { return {.content = {text_item(std::move(text))}}; }

ToolResult tool_value(json::Value value) {
  // Structured content is an object; a list goes under "items".
  json::Value structured = value.get_if<json::Object>() ? value : json::Value(json::Object{{"items", value}});
  return {.content = {text_item(json::write(value, json::Style::pretty))}, .structured = std::move(structured)};
}

ToolResult tool_error(std::string text) { return {.content = {text_item(std::move(text))}, .is_error = true}; }

Needs always(hub::Resource resource) {
  return [resource](const json::Value&) { return std::vector{resource}; };
}

}  // namespace velnor::mcp
