#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/function_ref.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"

/// The part of reading that is the same for every type. It is compiled once, and keeps the parser out of headers.
namespace velnor::json {

/// Whether the text itself was malformed, rather than well-formed JSON of the wrong shape.
bool is_syntax_error(const Error& error);

/// What to do about a record's member that is given twice.
enum class Repeats { refuse, last_wins };

/// A record's member while it is being read.
struct Slot;

/// How a record is read where it differs from the usual. A record declares it as `static constexpr json::RecordReading
/// json_reading{...}`; its members are then looked over once more before they are read, so that the usual records pay
/// nothing for it.
struct RecordReading {
  /// What an error names when the value is not a record at all, or is an array of the wrong length.
  std::string_view expecting = "an object";
  /// Refuses a member given twice even where the text around it lets the last one win.
  bool unique_members = false;
};

/// One value of a parsed text. It is valid only during the call that it was passed to.
class Node {
 public:
  /// Parses `text`, nested at most 128 deep, and hands its value to `read`.
  static Result<> parse(std::string_view text, Repeats repeats, FunctionRef<Result<>(const Node&)> read);

  bool is_null() const;
  bool is_object() const;
  bool is_array() const;
  /// What sort of value this is, as errors name it: "a string", "an object" and so on.
  std::string_view kind() const;
  Result<bool> boolean() const;
  /// A number written with a fraction or an exponent is not an integer.
  Result<std::int64_t> integer(std::int64_t min, std::int64_t max) const;
  Result<std::uint64_t> unsigned_integer(std::uint64_t max) const;
  Result<double> number() const;
  Result<std::string_view> string() const;
  Value value() const;

  Result<> each_element(FunctionRef<Result<>(const Node&)> read) const;
  Result<> each_member(FunctionRef<Result<>(std::string_view, const Node&)> read) const;

  /// Which of `names` this is, written as "name" or as {"name": null}.
  Result<std::size_t> choice(std::span<const std::string_view> names) const;
  /// Which of `tags` an object has under `key`, or an array as its first element.
  Result<std::size_t> tag(std::string_view key, std::span<const std::string_view> tags) const;
  /// Fills the slots from an object's members by name, or from an array's elements in order, after the first `skip`.
  /// `record`, when given, is what an array of the wrong length is told it should have been.
  Result<> fill(std::span<Slot> slots, std::size_t skip, std::string_view record = {}) const;

 private:
  struct Element;
  Node(const Element& element, Repeats repeats) : element_(element), repeats_(repeats) {}

  Result<> fill_from_object(std::span<Slot> slots) const;
  Result<> fill_from_array(std::span<Slot> slots, std::size_t skip, std::string_view record) const;

  const Element& element_;
  Repeats repeats_;
};

struct Slot {
  enum class Need : std::uint8_t { required, optional, defaulted };

  std::string_view name;
  void* member;
  Result<> (*read)(const Node&, void* member);
  Need need;
  bool seen = false;
};

}  // namespace velnor::json
