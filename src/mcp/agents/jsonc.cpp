#include "mcp/agents/jsonc.hpp"

#include <fmt/format.h>

#include <memory>
#include <vector>

#include "base/json.hpp"

namespace velnor::mcp::jsonc {
namespace {

constexpr std::size_t kMaxDepth = 128;

struct Node;

struct Member {
  std::string key;
  std::size_t key_begin = 0;
  std::unique_ptr<Node> value;
};

/// A value and where it lies. Only objects keep their parts.
struct Node {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool is_object = false;
  std::vector<Member> members;

  const Member* find(std::string_view key) const {
    for (const Member& member : members) {
      if (member.key == key) return &member;
    }
    return nullptr;
  }
};

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Result<std::unique_ptr<Node>> document() {
    TRY(skip());
    auto root = TRY(value(0));
    TRY(skip());
    if (at_ < text_.size()) return error("text after the end");
    if (!root->is_object) return fail("the top of the file is not an object");
    return root;
  }

  /// Past blanks and comments, from `from`.
  Result<std::size_t> skip_from(std::size_t from) {
    at_ = from;
    TRY(skip());
    return at_;
  }

 private:
  std::unexpected<Error> error(std::string_view what) const {
    std::size_t line = 1;
    for (std::size_t i = 0; i < at_ && i < text_.size(); ++i) line += text_[i] == '\n' ? 1 : 0;
    return fail("not valid JSON: {} on line {}", what, line);
  }

  Result<> skip() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++at_;
      } else if (text_.substr(at_, 2) == "//") {
        at_ = std::min(text_.find('\n', at_), text_.size());
      } else if (text_.substr(at_, 2) == "/*") {
        const std::size_t end = text_.find("*/", at_ + 2);
        if (end == std::string_view::npos) return error("a comment that never ends");
        at_ = end + 2;
      } else {
        break;
      }
    }
    return {};
  }

  Result<std::string> string() {
    std::string decoded;
    ++at_;
    while (at_ < text_.size() && text_[at_] != '"') {
      if (text_[at_] == '\\') {
        if (++at_ >= text_.size()) break;
        const char escaped = text_[at_];
        decoded += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
      } else if (static_cast<unsigned char>(text_[at_]) < 0x20) {
        return error("a control character in a string");
      } else {
        decoded += text_[at_];
      }
      ++at_;
    }
    if (at_ >= text_.size()) return error("a string that never ends");
    ++at_;
    return decoded;
  }

  Result<std::unique_ptr<Node>> value(std::size_t depth) {
    if (depth > kMaxDepth) return error("too deep");
    auto node = std::make_unique<Node>();
    node->begin = at_;
    if (at_ >= text_.size()) return error("a missing value");
    const char c = text_[at_];
    if (c == '{' || c == '[') {
      node->is_object = c == '{';
      const char close = c == '{' ? '}' : ']';
      ++at_;
      while (true) {
        TRY(skip());
        if (at_ >= text_.size()) return error("an object or list that never ends");
        if (text_[at_] == close) break;
        if (node->is_object) {
          if (text_[at_] != '"') return error("a key that is not a string");
          Member member{.key_begin = at_};
          member.key = TRY(string());
          TRY(skip());
          if (at_ >= text_.size() || text_[at_] != ':') return error("a missing colon");
          ++at_;
          TRY(skip());
          member.value = TRY(value(depth + 1));
          node->members.push_back(std::move(member));
        } else {
          TRY(value(depth + 1));
        }
        TRY(skip());
        if (at_ < text_.size() && text_[at_] == ',') {
          ++at_;
        } else if (at_ >= text_.size() || text_[at_] != close) {
          return error("a missing comma");
        }
      }
      ++at_;
    } else if (c == '"') {
      TRY(string());
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      while (at_ < text_.size() && std::string_view("+-.eE0123456789").find(text_[at_]) != std::string_view::npos)
        ++at_;
    } else {
      bool found = false;
      for (const std::string_view word : {"true", "false", "null"}) {
        if (text_.substr(at_, word.size()) == word) at_ += word.size(), found = true;
      }
      if (!found) return error("an unknown value");
    }
    node->end = at_;
    return node;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

/// The blanks that begin the line holding `at`.
std::string indent_at(std::string_view text, std::size_t at) {
  const std::size_t line = text.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t start = line == std::string_view::npos ? 0 : line + 1;
  std::size_t end = start;
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
  return std::string(text.substr(start, end - start));
}

std::string reindented(std::string_view value, const std::string& indent) {
  std::string out;
  for (const char c : value) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

/// `"key": value` for the rest of the path, as one member.
std::string nested(Path path, std::string_view value, const std::string& indent) {
  std::string inner(value);
  for (std::size_t i = path.size(); i-- > 1;) {
    inner = fmt::format("{{\n  {}: {}\n}}", json::write(std::string(path[i])), reindented(inner, "  "));
  }
  return fmt::format("{}: {}", json::write(std::string(path[0])), reindented(inner, indent));
}

struct Found {
  const Node* parent;
  const Member* member;
  std::size_t depth;  // How many keys of the path were found.
};

Result<Found> walk(const Node& root, Path path) {
  const Node* node = &root;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const Member* member = node->find(path[i]);
    if (!member) return Found{node, nullptr, i};
    if (i + 1 == path.size()) return Found{node, member, i + 1};
    if (!member->value->is_object) return fail("\"{}\" is not an object", path[i]);
    node = member->value.get();
  }
  return Found{node, nullptr, 0};
}

Result<std::string> checked(std::string text) {
  TRY(Parser(text).document(), "after the change");
  return text;
}

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

Result<bool> has_member(std::string_view text, Path path) {
  if (is_blank(text)) return false;
  const auto root = TRY(Parser(text).document());
  return TRY(walk(*root, path)).member != nullptr;
}

Result<std::string> set_member(std::string_view text, Path path, std::string_view value) {
  if (is_blank(text)) return fmt::format("{{\n  {}\n}}\n", nested(path, value, "  "));
  Parser parser(text);
  const auto root = TRY(parser.document());
  const Found found = TRY(walk(*root, path));
  std::string edited(text);
  if (found.member) {
    const std::string indent = indent_at(text, found.member->key_begin);
    edited.replace(found.member->value->begin, found.member->value->end - found.member->value->begin,
                   reindented(value, indent));
    return checked(std::move(edited));
  }

  const Node& parent = *found.parent;
  const Path rest = path.subspan(found.depth);
  if (parent.members.empty()) {
    const std::string outer = indent_at(text, parent.begin);
    const std::string indent = outer + "  ";
    edited.replace(parent.begin + 1, parent.end - parent.begin - 2,
                   fmt::format("\n{}{}\n{}", indent, nested(rest, value, indent), outer));
    return checked(std::move(edited));
  }
  const Member& last = parent.members.back();
  const std::string indent = indent_at(text, last.key_begin);
  // After a trailing comma, if the file has one; else after the last value, with a comma.
  const std::size_t next = TRY(parser.skip_from(last.value->end));
  const bool trailing_comma = next < text.size() && text[next] == ',';
  const std::size_t at = trailing_comma ? next + 1 : last.value->end;
  // A file that ends its lists with a comma gets one after the new member too.
  edited.insert(at, fmt::format("{}\n{}{}{}", trailing_comma ? "" : ",", indent, nested(rest, value, indent),
                                trailing_comma ? "," : ""));
  return checked(std::move(edited));
}

Result<std::string> remove_member(std::string_view text, Path path) {
  if (is_blank(text)) return std::string(text);
  Parser parser(text);
  const auto root = TRY(parser.document());
  const Found found = TRY(walk(*root, path));
  if (!found.member) return std::string(text);
  const auto& members = found.parent->members;
  const std::size_t index = static_cast<std::size_t>(found.member - members.data());
  std::string edited(text);
  if (index + 1 < members.size()) {
    const std::size_t begin = found.member->key_begin;
    edited.erase(begin, members[index + 1].key_begin - begin);
  } else if (index > 0) {
    // The last member: with the comma before it, or with its own trailing comma, keeping the one before.
    const std::size_t after = TRY(parser.skip_from(found.member->value->end));
    if (after < text.size() && text[after] == ',') {
      const std::size_t begin = TRY(parser.skip_from(members[index - 1].value->end)) + 1;
      edited.erase(begin, after + 1 - begin);
    } else {
      const std::size_t begin = members[index - 1].value->end;
      edited.erase(begin, found.member->value->end - begin);
    }
  } else {
    const std::size_t begin = found.parent->begin + 1;
    edited.erase(begin, found.parent->end - 1 - begin);
  }
  return checked(std::move(edited));
}

}  // namespace velnor::mcp::jsonc
