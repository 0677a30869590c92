#pragma once

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <variant>

#include "base/enum_names.hpp"
#include "base/json/fields.hpp"
#include "base/json/reader.hpp"
#include "base/json/writer.hpp"

/// Maps C++ types onto the reader and the writer.
namespace velnor::json {

template <class T>
Result<> read_into(const Node& node, T& value);
template <class T>
void write_to(Writer& writer, const T& value);

namespace detail {

struct AnyVisitor {
  void operator()(std::string_view, const auto&, Rule);
};

template <class T>
concept Record = requires(T& record, AnyVisitor& visit) { T::json_fields(record, visit); };
template <class T>
concept Tagged = requires { std::string_view(T::tag); };
template <class T>
concept Map = requires { typename T::mapped_type; };
template <class T>
concept Sequence = requires(const T& sequence) { sequence.begin() != sequence.end(); };
template <class T>
concept Tuple = requires { std::tuple_size<T>::value; };

template <class T, template <class...> class Template>
inline constexpr bool kIs = false;
template <template <class...> class Template, class... Args>
inline constexpr bool kIs<Template<Args...>, Template> = true;

template <class T>
inline constexpr std::string_view kTagKey = "type";
template <class T>
  requires requires { T::tag_key; }
inline constexpr std::string_view kTagKey<T> = T::tag_key;

template <class T>
Result<> read_erased(const Node& node, void* value) {
  return read_into(node, *static_cast<T*>(value));
}

/// Lists a record's members, those of flattened records included, for `Node::fill`.
class SlotList {
 public:
  SlotList() {}  // Leaves the slots uninitialised.

  template <class T>
  void operator()(std::string_view name, T& member, Rule rule) {
    if constexpr (Record<T>) {
      if (rule.flatten) return T::json_fields(member, *this);
    }
    using enum Slot::Need;
    const auto need = rule.defaulted ? defaulted : kIs<T, std::optional> ? optional : required;
    if (size_ == kMaxMembers) std::terminate();
    slots_[size_++] = {rule.name.empty() ? name : rule.name, &member, &read_erased<T>, need};
  }

  std::span<Slot> slots() { return {slots_, size_}; }

 private:
  static constexpr std::size_t kMaxMembers = 64;
  union {
    Slot slots_[kMaxMembers];
  };
  std::size_t size_ = 0;
};

struct MemberWriter {
  Writer& writer;

  template <class T>
  void operator()(std::string_view name, const T& member, Rule rule) {
    if constexpr (Record<T>) {
      if (rule.flatten) return T::json_fields(member, *this);
    }
    if (is_left_out(member, rule.write)) return;
    writer.key(rule.name.empty() ? name : rule.name);
    write_to(writer, member);
  }

  template <class T>
  static bool is_left_out(const T& member, Rule::Write when) {
    using enum Rule::Write;
    if constexpr (kIs<T, std::optional>) return !member && when != null_when_unset;
    if constexpr (std::same_as<T, bool>) return when == (member ? if_false : if_true);
    if constexpr (Sequence<T>) return when == if_not_empty && member.empty();
    return false;
  }
};

/// A tagged record's tag has been checked by now.
template <class T>
Result<> read_members(const Node& node, T& record, std::string_view name = {}) {
  SlotList list;
  if constexpr (Record<T>) T::json_fields(record, list);
  return node.fill(list.slots(), Tagged<T> ? 1 : 0, name);
}

/// A record with a reading of its own (see `RecordReading`).
template <class T>
Result<> read_own_record(const Node& node, T& record) {
  constexpr RecordReading reading = T::json_reading;
  if (!node.is_object() && !node.is_array())
    return fail("invalid type: {}, expected {}", node.kind(), reading.expecting);
  if (reading.unique_members && node.is_object()) {
    SlotList list;
    T::json_fields(record, list);
    const std::span<Slot> slots = list.slots();
    TRY(node.each_member([&](std::string_view key, const Node&) -> Result<> {
      const auto slot = std::ranges::find(slots, key, &Slot::name);
      if (slot != slots.end() && std::exchange(slot->seen, true)) return fail("duplicate field `{}`", key);
      return {};
    }));
  }
  return read_members(node, record, reading.expecting);
}

template <class T>
void write_record(Writer& writer, const T& record) {
  writer.begin_object();
  if constexpr (Tagged<T>) {
    writer.key(kTagKey<T>);
    writer.string(T::tag);
  }
  if constexpr (Record<T>) {
    MemberWriter members{writer};
    T::json_fields(record, members);
  }
  writer.end_object();
}

template <class Variant, class T>
Result<> read_alternative(const Node& node, Variant& variant) {
  return read_members(node, variant.template emplace<T>());
}

template <class... Ts>
Result<> read_variant(const Node& node, std::variant<Ts...>& variant) {
  using Variant = std::variant<Ts...>;
  static constexpr std::array<std::string_view, sizeof...(Ts)> kTags{Ts::tag...};
  static constexpr std::array kReaders{&read_alternative<Variant, Ts>...};
  return kReaders[TRY(node.tag(kTagKey<std::variant_alternative_t<0, Variant>>, kTags))](node, variant);
}

template <class T>
Result<> read_tuple(const Node& node, T& tuple) {
  if (node.is_object()) return fail("invalid type: an object, expected an array");
  SlotList list;
  std::apply([&](auto&... elements) { (list("element", elements, {}), ...); }, tuple);
  return node.fill(list.slots(), 0);
}

template <class T>
Result<> read_map(const Node& node, T& map) {
  map.clear();
  return node.each_member([&](std::string_view key, const Node& child) -> Result<> {
    typename T::mapped_type member{};
    TRY(read_into(child, member), "field `{}`", key);
    if constexpr (NamedEnum<typename T::key_type>) {
      const auto name = parse_enum<typename T::key_type>(key);
      if (!name) return fail("unknown key `{}`", key);
      map.insert_or_assign(*name, std::move(member));
    } else {
      map.insert_or_assign(std::string(key), std::move(member));
    }
    return {};
  });
}

template <class T>
Result<> read_sequence(const Node& node, T& sequence) {
  sequence.clear();
  return node.each_element([&](const Node& child) -> Result<> {
    typename T::value_type element{};
    TRY(read_into(child, element));
    sequence.insert(sequence.end(), std::move(element));
    return {};
  });
}

template <class T>
void write_map(Writer& writer, const T& map) {
  writer.begin_object();
  for (const auto& [key, member] : map) {
    if constexpr (NamedEnum<typename T::key_type>) {
      writer.key(name_of(key));
    } else {
      writer.key(key);
    }
    write_to(writer, member);
  }
  writer.end_object();
}

}  // namespace detail

template <class T>
Result<> read_into(const Node& node, T& value) {
  using Limits = std::numeric_limits<T>;
  if constexpr (requires { value.json_read(node); }) {
    return value.json_read(node);
  } else if constexpr (std::same_as<T, bool>) {
    value = TRY(node.boolean());
  } else if constexpr (std::signed_integral<T>) {
    value = static_cast<T>(TRY(node.integer(Limits::min(), Limits::max())));
  } else if constexpr (std::unsigned_integral<T>) {
    value = static_cast<T>(TRY(node.unsigned_integer(Limits::max())));
  } else if constexpr (std::floating_point<T>) {
    value = static_cast<T>(TRY(node.number()));
  } else if constexpr (std::same_as<T, std::string>) {
    value = TRY(node.string());
  } else if constexpr (std::same_as<T, Value>) {
    value = node.value();
  } else if constexpr (NamedEnum<T>) {
    value = static_cast<T>(TRY(node.choice(kEnumNames<T>)));
  } else if constexpr (detail::kIs<T, std::optional>) {
    if (!node.is_null()) return read_into(node, value.emplace());
    value.reset();
  } else if constexpr (detail::kIs<T, std::variant>) {
    return detail::read_variant(node, value);
  } else if constexpr (detail::Tagged<T>) {
    TRY(node.tag(detail::kTagKey<T>, {&T::tag, 1}));
    return detail::read_members(node, value);
  } else if constexpr (detail::Record<T> && requires { T::json_reading; }) {
    return detail::read_own_record(node, value);
  } else if constexpr (detail::Record<T>) {
    return detail::read_members(node, value);
  } else if constexpr (detail::Tuple<T>) {
    return detail::read_tuple(node, value);
  } else if constexpr (detail::Map<T>) {
    return detail::read_map(node, value);
  } else {
    static_assert(detail::Sequence<T>, "this type has no JSON form: give it JSON_FIELDS or ENUM_NAMES");
    return detail::read_sequence(node, value);
  }
  return {};
}

template <class T>
void write_to(Writer& writer, const T& value) {
  if constexpr (requires { value.json_write(writer); }) {
    value.json_write(writer);
  } else if constexpr (std::same_as<T, std::nullptr_t> || std::same_as<T, std::monostate>) {
    writer.null();
  } else if constexpr (std::same_as<T, bool>) {
    writer.boolean(value);
  } else if constexpr (std::integral<T>) {
    writer.integer(std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>{value});
  } else if constexpr (std::floating_point<T>) {
    writer.number(value);
  } else if constexpr (std::convertible_to<const T&, std::string_view>) {
    writer.string(value);
  } else if constexpr (std::same_as<T, std::filesystem::path>) {
    writer.string(value.native());
  } else if constexpr (std::same_as<T, Value>) {
    writer.value(value);
  } else if constexpr (std::same_as<T, Raw>) {
    writer.raw(value.text);
  } else if constexpr (NamedEnum<T>) {
    writer.string(name_of(value));
  } else if constexpr (detail::kIs<T, std::optional>) {
    value ? write_to(writer, *value) : writer.null();
  } else if constexpr (detail::kIs<T, std::variant>) {
    std::visit([&](const auto& alternative) { write_to(writer, alternative); }, value);
  } else if constexpr (detail::Tagged<T> || detail::Record<T>) {
    detail::write_record(writer, value);
  } else if constexpr (detail::Map<T>) {
    detail::write_map(writer, value);
  } else if constexpr (detail::Sequence<T>) {
    writer.begin_array();
    for (const auto& element : value) write_to(writer, element);
    writer.end_array();
  } else {
    static_assert(detail::Tuple<T>, "this type has no JSON form: give it JSON_FIELDS or ENUM_NAMES");
    writer.begin_array();
    std::apply([&](const auto&... elements) { (write_to(writer, elements), ...); }, value);
    writer.end_array();
  }
}

}  // namespace velnor::json
