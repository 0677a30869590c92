import { expect, test } from "@playwright/test";
import { Gestures, type Contact } from "../../web/client/input/gestures";
import { messageForKey, messagesForEdit } from "../../web/client/input/keys";
import type { InputMessage } from "../../web/client/protocol/messages";

type Step = [timeMs: number, who: "pen" | 1 | 2, phase: Contact["phase"], x: number, y: number];

/** What is sent for contacts on a picture of 1000 × 1000. */
function play(...steps: Step[]): InputMessage[] {
  const sent: InputMessage[] = [];
  const gestures = new Gestures(
    (message) => sent.push(message),
    () => ({ width: 1000, height: 1000 }),
  );
  for (const [timeMs, who, phase, x, y] of steps) {
    const tool =
      who === "pen" ? { id: 9, pointerType: "pen", pressure: 0.6, tiltX: 10 } : { id: who, pointerType: "touch" };
    gestures.handle({ timeMs, phase, x, y, buttons: phase === "up" ? 0 : 1, ...tool });
  }
  return sent;
}

const summary = (sent: InputMessage[]) =>
  sent.map((m) => ("buttons" in m ? `${m.pointerType} ${m.type.slice(8)} ${m.x},${m.y} ${m.buttons}` : m.type));

// prettier-ignore
const cases: [string, Step[], string[]][] = [
  ["a shaky tap clicks where it began",
    [[0, 1, "down", 100, 200], [20, 1, "move", 103, 200], [60, 1, "up", 103, 200]],
    ["touch down 0.1,0.2 1", "touch up 0.1,0.2 0"]],
  ["a second tap lands on the first",
    [[0, 1, "down", 100, 200], [50, 1, "up", 100, 200], [150, 1, "down", 110, 210], [200, 1, "up", 110, 210]],
    ["touch down 0.1,0.2 1", "touch up 0.1,0.2 0", "touch down 0.1,0.2 1", "touch up 0.1,0.2 0"]],
  ["a long press is a right click",
    [[0, 1, "down", 100, 200], [700, 1, "up", 100, 200]],
    ["touch down 0.1,0.2 2", "touch up 0.1,0.2 0"]],
  ["a cancelled drag lets go where it was",
    [[0, 1, "down", 100, 200], [20, 1, "move", 1300, 200], [40, 1, "cancel", 0, 0]],
    ["touch down 0.1,0.2 1", "touch move 1,0.2 1", "touch up 1,0.2 0"]],
  ["a palm does nothing before, during or just after a stroke",
    [[0, 1, "down", 800, 800], [10, "pen", "down", 100, 100], [20, 1, "move", 900, 900], [30, 2, "down", 700, 700],
     [40, "pen", "up", 200, 200], [50, 1, "up", 900, 900], [60, 2, "up", 700, 700], [90, 1, "down", 5, 5], [99, 1, "up", 5, 5]],
    ["pen down 0.1,0.1 1", "pen up 0.2,0.2 0"]],
  ["two fingers scroll, and never click",
    [[0, 1, "down", 100, 500], [5, 2, "down", 200, 500], [20, 1, "move", 100, 480], [20, 2, "move", 200, 480],
     [40, 1, "up", 100, 480], [50, 2, "move", 200, 300], [60, 2, "up", 200, 300]],
    ["scroll"]],
];
for (const [name, steps, expected] of cases) test(name, () => expect(summary(play(...steps))).toEqual(expected));

test("the pen's pressure and tilt are passed on; swiping up scrolls down; spreading zooms in", () => {
  expect(play([0, "pen", "down", 1, 1])[0]).toMatchObject({ pressure: 0.6, tiltX: 10 });
  const pair: Step[] = [
    [0, 1, "down", 400, 500],
    [0, 2, "down", 600, 500],
  ];
  expect(play(...pair, [9, 1, "move", 400, 460])).toMatchObject([{ type: "scroll", dy: expect.closeTo(1 / 60) }]);
  expect(play(...pair, [9, 1, "move", 200, 500])).toMatchObject([{ type: "zoom", delta: expect.closeTo(0.36) }]);
});

test("keys become text, shortcuts or nothing", () => {
  const plain = { ctrl: false, shift: false, alt: false, meta: false };
  expect(messageForKey({ ...plain, key: "É", shift: true })).toEqual({ type: "text", text: "É" });
  expect(messageForKey({ ...plain, key: "@", ctrl: true, alt: true, thirdLevel: true })).toEqual({
    type: "text",
    text: "@",
  });
  expect(messageForKey({ ...plain, key: "Z", meta: true, shift: true })).toMatchObject({
    key: "z",
    meta: true,
    shift: true,
  });
  expect(messageForKey({ ...plain, key: "F12" })).toMatchObject({ type: "key", key: "F12" });
  for (const key of ["Shift", "Dead", "Unidentified"]) expect(messageForKey({ ...plain, key })).toBeUndefined();
});

test("an edit is replayed by character", () => {
  expect(messagesForEdit("a😀", "a😁日\nb")).toEqual([
    { type: "key", key: "Backspace" },
    { type: "text", text: "😁日" },
    { type: "key", key: "Enter" },
    { type: "text", text: "b" },
  ]);
});
