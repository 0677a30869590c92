#include "recording/key_log.hpp"

#include <gmock/gmock.h>

#include "support/testing.hpp"

namespace velnor::recording {
namespace {

using platform::KeyEvent;
using platform::KeyEventKind;
using platform::ModifierFlags;

/// Keys of a US keyboard, by X keycode.
KeyEvent key(KeyEventKind kind, std::uint32_t code, std::string text, ModifierFlags flags = {}) {
  return {.kind = kind, .code = code, .text = std::move(text), .flags = flags};
}
KeyEvent named(KeyEventKind kind, std::uint32_t code, std::string name, ModifierFlags flags = {}) {
  return {.kind = kind, .code = code, .name = std::move(name), .flags = flags};
}

struct Typist {
  KeyLog log;
  double now = 0;

  Typist() { log.open_span(0); }

  /// Down and up, then `gap` seconds pass.
  void tap(const KeyEvent& down, double gap = 0.1) {
    log.handle(down, now);
    KeyEvent up = down;
    up.kind = KeyEventKind::up;
    log.handle(up, now + 0.02);
    now += gap;
  }
  void type(std::string_view letters, double gap = 0.1) {
    for (const char letter : letters) tap(key(KeyEventKind::down, 30 + letter - 'a', std::string(1, letter)), gap);
  }
  /// The events of the track, without their times.
  std::string events() {
    log.close_span(now);
    json::Value track = velnor::testing::parse_json(*log.encode());
    std::string text;
    for (const json::Value& event : *track["events"].get_if<json::Array>()) {
      json::Object object = *event.get_if<json::Object>();
      object.erase("at_secs");
      text += json::write(object) + " ";
    }
    return text;
  }
};

TEST(KeyLog, FastTypingKeepsNoKeysAndShortcutsKeepTheirs) {
  struct Case {
    const char* name;
    std::function<void(Typist&)> play;
    std::string expected;
  };
  const ModifierFlags ctrl{.control = true};
  const Case cases[] = {
      {"five quick letters", [](Typist& t) { t.type("hello"); },
       R"({"kind":"down"} {"kind":"down"} {"kind":"down"} {"kind":"down"} {"kind":"down"} )"},
      {"two, a pause, two more", [](Typist& t) { t.type("he"), t.now += 1, t.type("lo"); },
       R"({"code":37,"key":"h","kind":"down"} {"code":37,"key":"h","kind":"up"} {"code":34,"key":"e","kind":"down"} )"
       R"({"code":34,"key":"e","kind":"up"} {"code":41,"key":"l","kind":"down"} {"code":41,"key":"l","kind":"up"} )"
       R"({"code":44,"key":"o","kind":"down"} {"code":44,"key":"o","kind":"up"} )"},
      {"a shortcut after typing",
       [&](Typist& t) {
         t.type("abc");
         t.tap(key(KeyEventKind::down, 54, "c", ctrl));
       },
       R"({"kind":"down"} {"kind":"down"} {"kind":"down"} {"code":54,"key":"c","kind":"down","mods":["ctrl"]} )"
       R"({"code":54,"key":"c","kind":"up","mods":["ctrl"]} )"},
      {"a control letter gives its letter", [&](Typist& t) { t.tap(key(KeyEventKind::down, 54, "\x03", ctrl)); },
       R"({"code":54,"key":"c","kind":"down","mods":["ctrl"]} {"code":54,"key":"c","kind":"up","mods":["ctrl"]} )"},
      {"space and delete keep a run and their names",
       [](Typist& t) {
         t.type("ab");
         t.tap(named(KeyEventKind::down, 65, "space"));
         t.type("c");
         t.tap(named(KeyEventKind::down, 22, "delete"));
       },
       R"({"kind":"down"} {"kind":"down"} {"code":65,"key":"space","kind":"down"} {"code":65,"key":"space","kind":"up"} )"
       R"({"kind":"down"} {"code":22,"key":"delete","kind":"down"} {"code":22,"key":"delete","kind":"up"} )"},
      {"a held key gives one repeat with its count",
       [](Typist& t) {
         t.log.handle(named(KeyEventKind::down, 116, "down"), 0);
         for (double at : {0.5, 0.53, 0.56}) t.log.handle(named(KeyEventKind::repeat, 116, "down"), at);
         t.log.handle(named(KeyEventKind::up, 116, "down"), 0.6);
       },
       R"({"code":116,"key":"down","kind":"down"} {"code":116,"count":3,"key":"down","kind":"repeat"} )"
       R"({"code":116,"key":"down","kind":"up"} )"},
      {"letting go of the modifiers",
       [](Typist& t) {
         t.log.handle({.kind = KeyEventKind::modifiers, .flags = {.shift = true}}, 0);
         t.log.handle({.kind = KeyEventKind::modifiers, .flags = {.shift = true}}, 0.1);
         t.log.handle({.kind = KeyEventKind::modifiers}, 0.2);
       },
       R"({"kind":"mods","mods":["shift"]} {"kind":"mods"} )"},
  };
  for (const Case& test : cases) {
    Typist typist;
    test.play(typist);
    EXPECT_EQ(typist.events(), test.expected) << test.name;
  }
}

TEST(KeyLog, AFieldThatTakesTextBlanksWhatWasJustTypedAndWhatFollows) {
  Typist typist;
  typist.type("a", 1.0);
  typist.type("b", 0.1);
  typist.log.set_text_focus(true, typist.now);
  typist.type("c");
  EXPECT_EQ(typist.events(), R"({"code":30,"key":"a","kind":"down"} {"code":30,"key":"a","kind":"up"} )"
                             R"({"kind":"down"} {"kind":"down"} )");
}

TEST(KeyLog, AKeyTypedIntoAFieldBlanksTheRunItContinuesBeyondTheLookBack) {
  // "a" is older than the focus's look-back, but "b", typed into the field, continues its run: the run as a whole is
  // typing into the field, though it never reaches three letters.
  Typist typist;
  typist.type("a", 0.5);
  typist.log.set_text_focus(true, typist.now);
  typist.now += 0.05;
  typist.type("b");
  EXPECT_EQ(typist.events(), R"({"kind":"down"} {"kind":"down"} )");
}

TEST(KeyLog, OnlyOpenSpansLogAndNeverLoggedMeansNoTrack) {
  EXPECT_EQ(KeyLog{}.encode(), std::nullopt);
  KeyLog log;
  log.handle(named(KeyEventKind::down, 36, "return"), 0.5);
  log.open_span(1);
  log.open_span(1.5);
  log.handle(named(KeyEventKind::down, 36, "return"), 2);
  log.close_span(0.5);
  log.handle(named(KeyEventKind::up, 36, "return"), 3);
  EXPECT_EQ(*log.encode(), R"({"count":1,"events":[{"at_secs":2.0,"code":36,"key":"return","kind":"down"}],)"
                           R"("schema":"velnor/track.keys@1","spans":[{"from_secs":1.0,"to_secs":1.0}]})");
}

}  // namespace
}  // namespace velnor::recording
