#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velnor::json {

class Value;
using Array = std::vector<Value>;
/// Written with its keys sorted.
using Object = std::map<std::string, Value, std::less<>>;

/// Any JSON value, for what the host passes on without knowing its shape. A number stays an integer or a float, and
/// keeps all of its 64 bits.
class Value {
 public:
  /// An integer is `std::uint64_t` only above the range of `std::int64_t`.
  using Data = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object>;

  Value();
  Value(std::nullptr_t);
  Value(std::same_as<bool> auto flag) : data_(flag) {}
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Value(T number)
      : data_(std::in_range<std::int64_t>(number) ? Data(static_cast<std::int64_t>(number))
                                                  : Data(static_cast<std::uint64_t>(number))) {}
  Value(double number);
  Value(std::string text);
  Value(std::string_view text);
  Value(const char* text);
  Value(Array array);
  Value(Object object);

  // Out of line, so that the recursive variant is compiled once.
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();
  bool operator==(const Value&) const;

  const Data& data() const { return data_; }
  bool is_null() const { return data_.index() == 0; }

  /// Null when the value is of another kind.
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&data_);
  }
  template <class T>
  T* get_if() {
    return std::get_if<T>(&data_);
  }
  /// An integer or a float.
  std::optional<double> as_number() const;

  /// The member or element, or a null value when there is none.
  const Value& operator[](std::string_view key) const;
  const Value& operator[](std::size_t index) const;

 private:
  Data data_;
};

/// Compact JSON text that is already written, to be embedded as it stands. It carries a record of any type through an
/// interface without losing the order of its members.
struct Raw {
  std::string text = "null";

  bool operator==(const Raw&) const = default;
};

}  // namespace velnor::json
