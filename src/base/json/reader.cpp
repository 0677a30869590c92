#include "base/json/reader.hpp"

#include <fmt/format.h>
#include <simdjson.h>

#include <algorithm>
#include <optional>

#include "base/json/fault.hpp"
#include "base/text.hpp"
#include "base/utility.hpp"

namespace velnor::json {

namespace dom = simdjson::dom;

struct Node::Element : dom::element {};

namespace {

constexpr std::size_t kMaxDepth = 128;
/// A parser's buffers are many times its largest text, so only small texts go through the one that a thread keeps.
constexpr std::size_t kMaxTextForKeptParser = 64 << 10;
constexpr auto kSyntaxError = std::errc::bad_message;

std::string_view kind_of(dom::element element) {
  switch (element.type()) {
    case dom::element_type::ARRAY: return "an array";
    case dom::element_type::OBJECT: return "an object";
    case dom::element_type::INT64:
    case dom::element_type::UINT64: return "an integer";
    case dom::element_type::DOUBLE: return "a floating-point number";
    case dom::element_type::STRING: return "a string";
    case dom::element_type::BOOL: return "a boolean";
    case dom::element_type::NULL_VALUE: return "null";
  }
  std::unreachable();
}

std::unexpected<Error> wrong_kind(dom::element element, std::string_view expected) {
  return fail("invalid type: {}, expected {}", kind_of(element), expected);
}

template <class T>
Result<T> as(dom::element element, std::string_view expected) {
  T value;
  if (element.get(value) != simdjson::SUCCESS) [[unlikely]]
    return wrong_kind(element, expected);
  return value;
}

template <class T>
Result<T> integer_within(dom::element element, T min, T max) {
  if (T value; element.get(value) == simdjson::SUCCESS && value >= min && value <= max) return value;
  if (!element.is_int64() && !element.is_uint64()) return wrong_kind(element, "an integer");
  return fail("invalid value: {}, expected an integer from {} to {}", simdjson::minify(element), min, max);
}

Result<std::size_t> index_of(std::string_view name, std::span<const std::string_view> names) {
  const auto found = std::ranges::find(names, name);
  if (found != names.end()) return static_cast<std::size_t>(found - names.begin());
  return fail("unknown variant `{}`, expected one of `{}`", text::first_chars(name, 64), fmt::join(names, "`, `"));
}

Value to_value(dom::element element) {
  switch (element.type()) {
    case dom::element_type::ARRAY: {
      Array array;
      for (const dom::element child : dom::array(element)) array.push_back(to_value(child));
      return array;
    }
    case dom::element_type::OBJECT: {
      Object object;
      for (const auto [key, child] : dom::object(element)) object.insert_or_assign(std::string(key), to_value(child));
      return object;
    }
    case dom::element_type::INT64: return std::int64_t(element);
    case dom::element_type::UINT64: return std::uint64_t(element);
    case dom::element_type::DOUBLE: return double(element);
    case dom::element_type::STRING: return std::string_view(element);
    case dom::element_type::BOOL: return bool(element);
    case dom::element_type::NULL_VALUE: return nullptr;
  }
  std::unreachable();
}

Result<dom::element> parse_with(dom::parser& parser, std::string_view text) {
  auto error = parser.max_depth() == kMaxDepth ? simdjson::SUCCESS : parser.allocate(text.size(), kMaxDepth);
  dom::element root;
  if (error == simdjson::SUCCESS)
    error = text.empty() ? simdjson::EMPTY : parser.parse(text.data(), text.size()).get(root);
  if (error == simdjson::SUCCESS) return root;
  std::string message = simdjson::error_message(error);
  if (const auto position = fault_position(text)) message += fmt::format(", at {}", *position);
  return std::unexpected(Error(std::move(message), std::make_error_code(kSyntaxError)).context("invalid JSON"));
}

}  // namespace

bool is_syntax_error(const Error& error) { return error.code() == kSyntaxError; }

Result<> Node::parse(std::string_view text, Repeats repeats, FunctionRef<Result<>(const Node&)> read) {
  // Taken out while in use, so that reading one text may parse another.
  thread_local std::unique_ptr<dom::parser> kept;
  const bool small = text.size() <= kMaxTextForKeptParser;
  auto parser = small && kept ? std::move(kept) : std::make_unique<dom::parser>();
  const ScopeExit put_back([&] {
    if (small) kept = std::move(parser);
  });
  return read(Node({TRY(parse_with(*parser, text))}, repeats));
}

bool Node::is_null() const { return element_.is_null(); }

bool Node::is_object() const { return element_.is_object(); }

Result<bool> Node::boolean() const { return as<bool>(element_, "a boolean"); }

Result<std::int64_t> Node::integer(std::int64_t min, std::int64_t max) const {
  return integer_within(element_, min, max);
}

Result<std::uint64_t> Node::unsigned_integer(std::uint64_t max) const {
  return integer_within<std::uint64_t>(element_, 0, max);
}

Result<double> Node::number() const { return as<double>(element_, "a number"); }

Result<std::string_view> Node::string() const { return as<std::string_view>(element_, "a string"); }

Value Node::value() const { return to_value(element_); }

Result<std::optional<std::string>> member_text(std::string_view text, std::string_view key) {
  namespace ondemand = simdjson::ondemand;
  const auto refused = [](simdjson::error_code error) {
    return std::unexpected(
        Error(simdjson::error_message(error), std::make_error_code(kSyntaxError)).context("invalid JSON"));
  };
  thread_local ondemand::parser parser;
  const simdjson::padded_string padded(text);
  ondemand::document document;
  ondemand::object object;
  if (auto error = parser.iterate(padded).get(document)) return refused(error);
  if (auto error = document.get_object().get(object)) return refused(error);
  for (auto field : object) {
    std::string_view name;
    if (auto error = field.unescaped_key().get(name)) return refused(error);
    if (name != key) continue;
    std::string_view member;
    if (auto error = simdjson::to_json_string(field.value()).get(member)) return refused(error);
    return std::string(member);
  }
  return std::nullopt;
}

Result<> Node::each_element(FunctionRef<Result<>(const Node&)> read) const {
  const auto array = TRY(as<dom::array>(element_, "an array"));
  for (const dom::element child : array) TRY(read(Node({child}, repeats_)));
  return {};
}

Result<> Node::each_member(FunctionRef<Result<>(std::string_view, const Node&)> read) const {
  const auto object = TRY(as<dom::object>(element_, "an object"));
  for (const auto [key, child] : object) TRY(read(key, Node({child}, repeats_)));
  return {};
}

Result<std::size_t> Node::choice(std::span<const std::string_view> names) const {
  dom::object object;
  if (element_.get(object) != simdjson::SUCCESS) return index_of(TRY(string()), names);
  if (object.size() != 1) return fail("invalid value: an object, expected one with a single key");
  const auto [name, content] = *object.begin();
  const std::size_t index = TRY(index_of(name, names));
  if (!content.is_null() && !(content.is_object() && dom::object(content).size() == 0))
    return wrong_kind(content, "null");
  return index;
}

Result<std::size_t> Node::tag(std::string_view key, std::span<const std::string_view> tags) const {
  std::optional<dom::element> found;
  if (dom::array array; element_.get(array) == simdjson::SUCCESS) {
    if (array.size() > 0) found = *array.begin();
  } else {
    const auto object = TRY(as<dom::object>(element_, "an object"));
    for (auto member = object.begin(); member != object.end(); ++member) {
      if (!member.key_equals(key)) continue;
      if (found && repeats_ == Repeats::refuse) return fail("duplicate field `{}`", key);
      found = member.value();
    }
  }
  if (!found) return fail("missing field `{}`", key);
  return index_of(TRY(as<std::string_view>(*found, "a string"), "field `{}`", key), tags);
}

Result<> Node::fill(std::span<Slot> slots, std::size_t skip, std::string_view record) const {
  return element_.is_array() ? fill_from_array(slots, skip, record) : fill_from_object(slots);
}

Result<> Node::fill_from_object(std::span<Slot> slots) const {
  const auto object = TRY(as<dom::object>(element_, "an object"));
  for (auto member = object.begin(); member != object.end(); ++member) {
    const auto slot = std::ranges::find(slots, member.key(), &Slot::name);
    if (slot == slots.end()) continue;
    if (std::exchange(slot->seen, true)) {
      if (repeats_ == Repeats::refuse) return fail("duplicate field `{}`", slot->name);
      continue;
    }
    dom::element child = member.value();
    for (auto later = member; repeats_ == Repeats::last_wins && later != object.end(); ++later) {
      if (later.key_equals(slot->name)) child = later.value();
    }
    TRY(slot->read(Node({child}, repeats_), slot->member), "field `{}`", slot->name);
  }
  for (const Slot& slot : slots) {
    if (!slot.seen && slot.need == Slot::Need::required) return fail("missing field `{}`", slot.name);
  }
  return {};
}

Result<> Node::fill_from_array(std::span<Slot> slots, std::size_t skip, std::string_view record) const {
  const dom::array array = element_;
  const std::size_t given = array.size() - skip;
  const auto may_be_left_off = [](const Slot& slot) { return slot.need == Slot::Need::defaulted; };
  const bool too_long = given > slots.size();
  if (too_long || !std::ranges::all_of(slots.subspan(given), may_be_left_off)) {
    if (record.empty()) return fail("invalid length {}, expected {} elements", given, slots.size());
    if (too_long) return fail("invalid length {}, expected fewer elements in array", given);
    return fail("invalid length {}, expected {} with {} elements", given, record, slots.size());
  }
  auto child = array.begin();
  for (; skip > 0; --skip) ++child;
  for (const Slot& slot : slots.first(given)) {
    TRY(slot.read(Node({*child}, repeats_), slot.member), "field `{}`", slot.name);
    ++child;
  }
  return {};
}

bool Node::is_array() const { return element_.is_array(); }

std::string_view Node::kind() const { return kind_of(element_); }

}  // namespace velnor::json
