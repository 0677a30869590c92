#include "base/json/value.hpp"

namespace velnor::json {
namespace {

const Value& null_value() {
  static const Value null;
  return null;
}

}  // namespace

Value::Value() = default;
Value::Value(std::nullptr_t) {}
Value::Value(double number) : data_(number) {}
Value::Value(std::string text) : data_(std::move(text)) {}
Value::Value(std::string_view text) : data_(std::string(text)) {}
Value::Value(const char* text) : data_(std::string(text)) {}
Value::Value(Array array) : data_(std::move(array)) {}
Value::Value(Object object) : data_(std::move(object)) {}

Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;
bool Value::operator==(const Value&) const = default;

std::optional<double> Value::as_number() const {
  if (const auto* number = get_if<double>()) return *number;
  if (const auto* number = get_if<std::int64_t>()) return static_cast<double>(*number);
  if (const auto* number = get_if<std::uint64_t>()) return static_cast<double>(*number);
  return std::nullopt;
}

const Value& Value::operator[](std::string_view key) const {
  const auto* object = get_if<Object>();
  if (object == nullptr) return null_value();
  const auto member = object->find(key);
  return member != object->end() ? member->second : null_value();
}

const Value& Value::operator[](std::size_t index) const {
  const auto* array = get_if<Array>();
  return array != nullptr && index < array->size() ? (*array)[index] : null_value();
}

}  // namespace velnor::json
