import { expect, test } from "@playwright/test";
import { textFromBoxes, type TextBox } from "../../web/pages/crop/boxtext";
import { detect, EMPTY_FIELD, type Raster } from "../../web/pages/crop/field";
import { regionList, type Region } from "../../web/pages/crop/geometry";
import { actionFor, scrollRequest, type Context, type Press } from "../../web/pages/crop/keys";
import { afterClick, dragRect, guides, isClick, pull, type Guides } from "../../web/pages/crop/selection";
import { layoutTags } from "../../web/pages/crop/tags";

/** A mid-grey raster with bright rectangles on it, given in fractions. */
function raster(width: number, height: number, windows: [number, number, number, number][], grey = 128): Raster {
  const bytes = new Uint8Array(width * height).fill(grey);
  for (const [x, y, w, h] of windows) {
    for (let row = Math.round(y * height); row < Math.round((y + h) * height); row++) {
      for (let column = Math.round(x * width); column < Math.round((x + w) * width); column++) {
        bytes[row * width + column] = 250;
      }
    }
  }
  return { width, height, luma: Buffer.from(bytes).toString("base64") };
}

const window = (id: string, x: number, y: number, width: number, height: number): Region => ({
  id,
  kind: "window",
  app: "App",
  x,
  y,
  width,
  height,
});

test.describe("regions found in the pixels", () => {
  test("a bright window in the middle of a grey display is found where it is", () => {
    const { regions, field } = detect(raster(320, 180, [[0.25, 0.3, 0.5, 0.4]]), []);
    expect(regions).toHaveLength(1);
    const [found] = regions;
    expect(found).toMatchObject({ id: "detected:0", kind: "detected", app: "Detected" });
    // Within one raster sample of the window.
    expect(Math.abs(found!.x - 0.25)).toBeLessThanOrEqual(1 / 320);
    expect(Math.abs(found!.y - 0.3)).toBeLessThanOrEqual(1 / 180);
    expect(Math.abs(found!.width - 0.5)).toBeLessThanOrEqual(1 / 320);
    expect(Math.abs(found!.height - 0.4)).toBeLessThanOrEqual(1 / 180);
    // The window's left and top edges rise, its right and bottom ones fall.
    expect(field.verticals.map((e) => [Math.round(e.pos * 100), e.sign]).sort()).toEqual([
      [25, 1],
      [75, -1],
    ]);
  });

  test("a window over almost all of the display, or one already offered, is not offered again", () => {
    expect(detect(raster(320, 180, [[0.025, 0.025, 0.95, 0.95]]), []).regions).toEqual([]);
    const offered = [window("window:7", 0.25, 0.3, 0.5, 0.4)];
    expect(detect(raster(320, 180, [[0.25, 0.3, 0.5, 0.4]]), offered).regions).toEqual([]);
  });

  test("two windows side by side are two regions, numbered in order of confidence and size", () => {
    const { regions } = detect(
      raster(320, 180, [
        [0.05, 0.1, 0.4, 0.5],
        [0.55, 0.2, 0.3, 0.3],
      ]),
      [],
    );
    expect(regions.map((r) => r.id)).toEqual(["detected:0", "detected:1"]);
    expect(regions.map((r) => Math.round(r.x * 100))).toEqual([5, 55]);
  });

  test("a raster gives the same regions and edges whatever was looked at before it", () => {
    const busy = raster(320, 180, [
      [0.05, 0.1, 0.4, 0.5],
      [0.55, 0.2, 0.3, 0.3],
    ]);
    const single = raster(320, 180, [[0.25, 0.3, 0.5, 0.4]]);
    const alone = detect(single, []);
    detect(busy, []);
    expect(detect(single, [])).toEqual(alone);
    detect(raster(200, 120, [[0.1, 0.1, 0.3, 0.3]]), []);
    expect(detect(single, [])).toEqual(alone);
  });

  test("a raster too small, not Base64 or short gives nothing, the short one with a warning", () => {
    const warnings: string[] = [];
    const warn = (message: string) => warnings.push(message);
    expect(detect(raster(2, 2, []), [], warn)).toEqual({ regions: [], field: EMPTY_FIELD, summary: null });
    expect(detect({ width: 10, height: 10, luma: "%%%" }, [], warn).regions).toEqual([]);
    const short = { width: 10, height: 10, luma: Buffer.alloc(99).toString("base64") };
    expect(detect(short, [], warn)).toEqual({ regions: [], field: EMPTY_FIELD, summary: null });
    expect(warnings).toEqual(["crop: luma plane is short: got 99 bytes, expected 100"]);
  });
});

test("the list shown keeps the offered regions first and leaves out what overlaps one listed before", () => {
  const offered = [window("window:1", 0.1, 0.1, 0.5, 0.5)];
  const pushed = [{ ...window("element:1:2", 0.1, 0.1, 0.49, 0.5), kind: "element" as const }];
  const detected = [{ ...window("detected:0", 0.6, 0.6, 0.2, 0.2), kind: "detected" as const }];
  expect(regionList(offered, pushed, detected).map((r) => r.id)).toEqual(["window:1", "detected:0"]);
});

test.describe("selecting", () => {
  const none: Guides = guides(EMPTY_FIELD, []);

  test("a drag of less than 8 pixels either way is a click; clicks go to the whole display and back", () => {
    expect(isClick([100, 100], [107, 140])).toBe(true);
    expect(isClick([100, 100], [108, 108])).toBe(false);
    const dragged = { x: 0.25, y: 0.25, width: 0.5, height: 0.5 };
    const recent = { x: 0.1, y: 0.2, width: 0.3, height: 0.4 };
    for (const [current, last, offered, expected] of [
      [null, null, null, { region: null }],
      [{ region: dragged }, dragged, null, { region: null }],
      [{ region: null }, dragged, recent, { region: dragged }],
      [{ region: null }, null, recent, { region: recent }],
      [{ region: null }, null, null, { region: { x: 0.25, y: 0.25, width: 0.5, height: 0.5 } }],
    ] as const) {
      expect(afterClick(current, last, offered)).toEqual(expected);
    }
  });

  test("the moving side snaps to a region's edge or a border within 0.004, not beyond", () => {
    const all = guides(EMPTY_FIELD, [window("window:1", 0.2, 0.2, 0.3, 0.3)]);
    const near = dragRect([0.1, 0.1], [0.5 - 5 / 1920, 0.9], all);
    expect(near.rect.width).toBeCloseTo(0.4, 12);
    expect(near.xs).toEqual([0.5]);
    expect(dragRect([0.1, 0.1], [0.5 - 0.0041, 0.9], all).xs).toEqual([]);
    // The border serves the side that meets it.
    expect(dragRect([0.5, 0.5], [0.998, 0.3], all).rect).toEqual({ x: 0.5, y: 0.3, width: 0.5, height: 0.2 });
    expect(dragRect([0.5, 0.5], [0.998, 0.3], none).xs).toEqual([1]);
  });

  test("edges of the pixels serve only the sides of their own sign", () => {
    const { field } = detect(raster(320, 180, [[0.25, 0.3, 0.5, 0.4]]), []);
    const all = guides(field, []);
    // The window's left edge rises: a left side snaps to it, a right side does not.
    expect(dragRect([0.5, 0.5], [0.252, 0.9], all).xs).toEqual([0.25]);
    expect(dragRect([0.1, 0.1], [0.252, 0.9], all).xs).toEqual([]);
  });

  test("an edge of the pixels next to a region's edge gives way to it", () => {
    const { field } = detect(raster(320, 180, [[0.25, 0.3, 0.5, 0.4]]), []);
    const all = guides(field, [window("window:1", 0.2505, 0.3, 0.5, 0.4)]);
    expect(all.left.filter((g) => Math.abs(g - 0.25) < 0.01)).toEqual([0.2505]);
  });

  test("a resized side stays 0.02 from its opposite and on the display; moving shifts by the nearer catch", () => {
    const start = { x: 0.4, y: 0.4, width: 0.2, height: 0.2 };
    expect(pull(start, "e", -0.5, 0, none).rect.width).toBeCloseTo(0.02, 12);
    const corner = pull(start, "nw", -0.9, -0.9, none).rect;
    expect([corner.x, corner.y]).toEqual([0, 0]);
    expect(corner.width).toBeCloseTo(0.6, 12);
    const all = guides(EMPTY_FIELD, [window("window:1", 0.1, 0.1, 0.401, 0.5)]);
    // Moved left by 0.299: the left side would catch 0.1 (0.001 away), the right one 0.501 (0.002 away).
    const moved = pull(start, "move", -0.299, 0, all).rect;
    expect(moved.x).toBeCloseTo(0.1, 12);
    expect(moved.width).toBeCloseTo(0.2, 12);
  });
});

test("four one-box lines at 0, 1, 2 and 4.2 pitches give one empty line before the fourth", () => {
  const line = (top: number, text: string): TextBox => ({ id: text, text, rect: [0.1, top * 0.05, 0.2, 0.03] });
  expect(textFromBoxes([line(0, "one"), line(1, "two"), line(2, "three"), line(4.2, "four")])).toBe(
    "one\ntwo\nthree\n\nfour",
  );
});

test("boxes keep their columns and lines, and a box of several lines brings them", () => {
  const box = (x: number, y: number, text: string): TextBox => ({
    id: `${x},${y}`,
    text,
    rect: [x, y, 0.01 * text.length, 0.02],
  });
  expect(textFromBoxes([box(0.1, 0.1, "if (a) {"), box(0.14, 0.13, "b();"), box(0.1, 0.16, "}")])).toBe(
    "if (a) {\n    b();\n}",
  );
  expect(textFromBoxes([box(0.1, 0.1, "   "), box(0.2, 0.1, "  kept ")])).toBe("  kept ");
  expect(textFromBoxes([box(0.1, 0.1, "let"), box(0.15, 0.1, "x = 1\ny = 2"), box(0.1, 0.13, "end")])).toBe(
    "let  x = 1\ny = 2\nend",
  );
});

test("a terminal's recognized lines keep its columns, as the reader spaced them within each line", () => {
  // As the reader gives a capture of a 1920 × 1080 display: a box for each line, its left at its first letter's ink.
  const line = (x: number, row: number, text: string): TextBox => ({
    id: `t${row}`,
    text,
    rect: [x / 1920, (125 + row * 18) / 1080, (text.length * 9 - 2) / 1920, 10 / 1080],
  });
  const boxes = [
    line(104, 0, "total 24"),
    line(105, 1, "-rw-r--r-- 1 root root   71 Dec 31 16:35 main.cpp"),
    line(122, 2, "PID TTY"),
    line(274, 2, "TIME CMD"),
    line(113, 3, "8291 pts/0    00:00:00 sh"),
  ];
  expect(textFromBoxes(boxes)).toBe(
    [
      "total 24",
      "-rw-r--r-- 1 root root   71 Dec 31 16:35 main.cpp",
      "  PID TTY          TIME CMD",
      " 8291 pts/0    00:00:00 sh",
    ].join("\n"),
  );
});

test.describe("keys", () => {
  const press = (key: string, more: Partial<Press> = {}): Press => ({
    key,
    code: key.length === 1 ? `Key${key.toUpperCase()}` : key,
    altKey: false,
    ctrlKey: false,
    metaKey: false,
    shiftKey: false,
    repeat: false,
    ...more,
  });
  const act: Context = { mode: "act", hidden: false, inField: false, hasScrollArea: false };

  test("each mode's keys", () => {
    for (const [given, context, expected] of [
      [press("Escape"), { ...act, hidden: true }, { kind: "cancel" }],
      [press("Escape"), { ...act, inField: true }, null],
      [press("c", { ctrlKey: true }), act, { kind: "finish", then: "copy" }],
      [press("d", { ctrlKey: true }), act, { kind: "finish", then: "download" }],
      [press("s", { metaKey: true }), act, { kind: "finish", then: "edit" }],
      // Alt changes the typed character; the physical key counts.
      [press("ç", { altKey: true, code: "KeyC" }), act, { kind: "screenshot", edit: true }],
      [press("Enter", { altKey: true }), { ...act, mode: "record" }, { kind: "record", openPlayer: true }],
      [press("r", { altKey: true }), act, { kind: "record", openPlayer: true }],
      [press("c", { altKey: true, shiftKey: true }), act, null],
      [press("1"), act, { kind: "tag", number: 1 }],
      [press("1"), { ...act, mode: "code" }, { kind: "origin", origin: "selection" }],
      [press("Enter"), act, { kind: "screenshot", edit: false }],
      [press("s"), act, { kind: "enter", mode: "scroll" }],
      [press("e"), { ...act, mode: "scroll" }, null],
      [press("e"), { ...act, mode: "scroll", hasScrollArea: true }, { kind: "method", method: "ax" }],
      [press("Backspace"), { ...act, mode: "scroll" }, { kind: "back" }],
      [press("t"), { ...act, mode: "record" }, { kind: "option", option: "timelapse" }],
      [press("c"), { ...act, hidden: true }, null],
      [press("c", { repeat: true }), act, null],
      [press("c"), { ...act, inField: true }, null],
    ] as const) {
      expect(actionFor(given, context), `${given.key} in ${JSON.stringify(context)}`).toEqual(expected);
    }
  });

  test("a scroll by element without an element to scroll is automatic", () => {
    expect(scrollRequest("ax", undefined)).toEqual({ method: "auto" });
    expect(scrollRequest("ax", "element:1:2")).toEqual({ method: "ax", area: "element:1:2" });
    expect(scrollRequest("manual", "element:1:2")).toEqual({ method: "manual" });
  });
});

test("tags that would overlap share a row, smaller regions first, every row stays in the window and none covers the chosen area", () => {
  const tag = (x: number, y: number, width: number, height: number, natural = 100) => ({
    x,
    y,
    width,
    height,
    natural,
    tall: 24,
  });
  const rows = layoutTags(
    [tag(100, 100, 800, 600), tag(102, 101, 300, 200), tag(1850, 1060, 400, 300, 120)],
    1920,
    1080,
  );
  expect(rows).toEqual([
    {
      x: 106,
      y: 105,
      members: [
        { index: 1, width: 100 },
        { index: 0, width: 100 },
      ],
    },
    { x: 1800, y: 1056, members: [{ index: 2, width: 120 }] },
  ]);
  // A narrow region's tag is cut to its width less the inset, but never below 64 pixels.
  expect(
    layoutTags([tag(0, 0, 50, 50, 200), tag(500, 0, 150, 50, 200)], 1920, 1080).map((r) => r.members[0]!.width),
  ).toEqual([64, 142]);

  // Once an area is chosen, no tag covers it: a tag inside it or across its edge goes, and so does a row that a merge
  // placed over it. The others keep their places and their numbers.
  const chosen = { x: 500, y: 300, width: 800, height: 500 };
  const cases: [string, ReturnType<typeof tag>[], { x: number; y: number; members: number[] }[]][] = [
    ["inside", [tag(600, 400, 300, 200), tag(100, 100, 300, 100)], [{ x: 104, y: 104, members: [1] }]],
    ["across its top edge", [tag(560, 290, 300, 200), tag(1400, 100, 300, 100)], [{ x: 1404, y: 104, members: [1] }]],
    ["merged onto it", [tag(300, 320, 150, 100, 150), tag(302, 321, 140, 100, 150)], []],
    ["beside it", [tag(100, 400, 300, 300)], [{ x: 104, y: 404, members: [0] }]],
  ];
  for (const [what, tags, shown] of cases) {
    const rows = layoutTags(tags, 1920, 1080, chosen);
    expect(
      rows.map(({ x, y, members }) => ({ x, y, members: members.map((m) => m.index) })),
      what,
    ).toEqual(shown);
  }
});
