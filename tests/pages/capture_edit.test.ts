import { expect, test } from "@playwright/test";
import {
  cropOrNone,
  cropPixels,
  dragCrop,
  drawsPointer,
  fingerprint,
  type Handle,
  pastedPlace,
  pointerBox,
  type PointerMark,
  readRaster,
  retypeset,
  snapEdge,
  type Rect,
  sourceUrl,
  styleOf,
  unitsAcross,
} from "../../web/pages/capture/edit";

const rect = (x: number, y: number, width: number, height: number): Rect => ({ x, y, width, height });

test("a crop is kept inside the frame, and the whole frame or no area is no crop", () => {
  const cases: [Rect | null, Rect | null][] = [
    [null, null],
    [rect(0, 0, 1, 1), null],
    [rect(-0.2, -1, 2, 3), null],
    [rect(0.5, 0.5, 0, 0.2), null],
    [rect(0.7, 0.6, -0.4, -0.2), rect(0.3, 0.4, 0.4, 0.2)],
    [rect(0.5, -0.5, 0.8, 1), rect(0.5, 0, 0.5, 0.5)],
  ];
  for (const [given, expected] of cases) {
    const crop = cropOrNone(given);
    if (!expected) expect(crop, JSON.stringify(given)).toBeNull();
    else for (const key of ["x", "y", "width", "height"] as const) expect(crop![key]).toBeCloseTo(expected[key], 9);
  }
});

test("the size of a crop is counted as the host rounds it, and a crop that rounds to nothing is the whole frame", () => {
  expect(cropPixels(rect(0.25, 0.25, 0.5, 0.5), 1000, 800)).toEqual({ width: 500, height: 400 });
  expect(cropPixels(null, 1000, 800)).toEqual({ width: 1000, height: 800 });
  expect(cropPixels(rect(0.5, 0.1, 0.0001, 0.5), 1000, 800)).toEqual({ width: 1000, height: 800 });
  expect(cropPixels(rect(0.0005, 0, 0.001, 1), 1000, 800)).toEqual({ width: 1, height: 800 });
});

test("dragging a crop moves it within the frame, and an edge dragged past the other turns the crop over", () => {
  const start = rect(0.2, 0.2, 0.4, 0.4);
  const cases: [Handle, number, number, Rect][] = [
    ["move", 0.1, 0.1, rect(0.3, 0.3, 0.4, 0.4)],
    ["move", 0.9, -0.9, rect(0.6, 0, 0.4, 0.4)],
    ["se", 0.1, 0.2, rect(0.2, 0.2, 0.5, 0.6)],
    ["n", 0.1, 0.1, rect(0.2, 0.3, 0.4, 0.3)],
    ["w", 0.6, 0, rect(0.6, 0.2, 0.2, 0.4)],
    ["ne", 0.7, -0.5, rect(0.2, 0, 0.8, 0.6)],
  ];
  for (const [handle, dx, dy, expected] of cases) {
    const moved = dragCrop(start, handle, dx, dy);
    for (const key of ["x", "y", "width", "height"] as const) {
      expect(moved[key], `${handle} ${dx} ${dy} ${key}`).toBeCloseTo(expected[key], 9);
    }
  }
  // Squeezed to nothing, it stays as it was.
  expect(dragCrop(start, "e", -0.4, 0)).toEqual(start);
});

test("the retained frame is loaded from the library's hidden folder, and the units follow the kind of source", () => {
  const edit = { sourcePath: "/home/u/data/captures/.sources/capture-1 a.png", sourceVersion: 17 };
  expect(sourceUrl({ ...edit } as never)).toBe("velnor-media://files/.sources/capture-1%20a.png?v=17");
  expect(sourceUrl({ ...edit, sourcePath: "" } as never)).toBeNull();
  expect(unitsAcross({ kind: "display", width: 3024, scale: 2 })).toBe(1000);
  expect(unitsAcross({ kind: "window", width: 2560, scale: 2 })).toBeCloseTo(1000, 9);
  expect(unitsAcross({ kind: "window", width: 1280, scale: 1 })).toBeCloseTo(1000, 9);
});

test("an edit differs from what was opened only by what the host keeps", () => {
  const pointer = { off: false, texture: "captured", size: 1, opacity: 1 };
  const code = { text: "a", lang: "plain", theme: "dark", filename: "", origin: "typed" as const };
  const opened = {
    crop: rect(0.1, 0.1, 0.5, 0.5),
    scene: null,
    annotationsOff: false,
    background: null,
    pointer,
    code,
  };
  expect(fingerprint({ ...opened, crop: rect(0.100001, 0.1, 0.5, 0.5) })).toBe(fingerprint(opened));
  // The host clamps a style: a size beyond its reach is the same size.
  expect(fingerprint({ ...opened, pointer: { ...pointer, size: 4 } })).toBe(
    fingerprint({ ...opened, pointer: { ...pointer, size: 9 } }),
  );
  for (const change of [
    { crop: null },
    { scene: [{ id: "a" }] },
    { annotationsOff: true },
    { background: "#fff" },
    { pointer: { ...pointer, off: true } },
    { pointer: { ...pointer, texture: "red" } },
    { pointer: { ...pointer, size: 2 } },
    { pointer: { ...pointer, opacity: 0.5 } },
    { code: { ...code, text: "b" } },
    { code: { ...code, theme: "light" } },
    { code: { ...code, filename: "a.c" } },
  ]) {
    expect(fingerprint({ ...opened, ...change }), JSON.stringify(change)).not.toBe(fingerprint(opened));
  }
});

test("a crop's edge rests on the nearest strong line of the picture, and only within reach", () => {
  // 10 × 6 cells: dark left of column 4, light from it; from row 3 down, brighter: much on the left, little on the right.
  const cells = Array.from({ length: 60 }, (_, i) => {
    const [column, row] = [i % 10, Math.floor(i / 10)];
    return column >= 4 ? 200 + (row >= 3 ? 10 : 0) : row >= 3 ? 60 : 0;
  });
  const luma = readRaster({ width: 10, height: 6, luma: btoa(String.fromCharCode(...cells)) })!;
  expect(luma.cells).toHaveLength(60);
  expect(snapEdge(luma, "x", 0.55, 0, 1)).toBeCloseTo(0.4, 9);
  expect(snapEdge(luma, "x", 0.3, 0, 1)).toBeCloseTo(0.4, 9);
  expect(snapEdge(luma, "x", 0.8, 0, 1)).toBe(0.8);
  expect(snapEdge(luma, "y", 0.4, 0, 0.35)).toBeCloseTo(0.5, 9);
  // Where the line is faint across the part that the edge spans, it stays.
  expect(snapEdge(luma, "y", 0.4, 0.45, 1)).toBe(0.4);
  expect(readRaster({ width: 10, height: 6, luma: "AAAA" })).toBeNull();
  expect(readRaster(null)).toBeNull();
});

test("a pointer style is read with the host's defaults and bounds", () => {
  expect(styleOf({})).toEqual({ off: false, texture: "captured", size: 1, opacity: 1 });
  expect(styleOf({ off: true, texture: "red", size: 10, opacity: 0 })).toEqual({
    off: true,
    texture: "red",
    size: 4,
    opacity: 0.05,
  });
  expect(styleOf({ size: 0.1, opacity: Number.NaN })).toMatchObject({ size: 0.5, opacity: 0.05 });
  // The live arrowhead is never drawn into a capture, like a pointer that is off.
  expect(
    [{}, { off: true }, { texture: "arrowhead" }, { texture: "red" }].map((s) => drawsPointer(styleOf(s))),
  ).toEqual([true, false, false, true]);
});

test("the pointer's picture lies where the host draws it: hot spot on the mark, sized by its kind of picture", () => {
  const mark = (part: Partial<PointerMark>): PointerMark => ({ ...styleOf({}), at: [100, 50], ...part });
  // A drawn arrow of 63 × 99 pixels at 88 a nominal height; the system's bitmap of 16 × 16 points.
  const drawn = { png: "", box: [63 / 88, 99 / 88] as [number, number], hotspot: [0.1, 0.05] as [number, number] };
  const bitmap = { png: "", box: [0.8, 0.8] as [number, number], hotspot: [0.25, 0.25] as [number, number] };
  const cases: [PointerMark, typeof drawn & { captured: boolean }, number, number[]][] = [
    [mark({}), { ...drawn, captured: false }, 1, [100 - 1.43, 50 - 1.125, 14.32, 22.5]],
    [mark({ size: 2, shapeScale: 3 }), { ...drawn, captured: false }, 2, [100 - 5.73, 50 - 4.5, 57.27, 90]],
    [mark({ shapeScale: 1.5 }), { ...bitmap, captured: true }, 2, [100 - 12, 50 - 12, 48, 48]],
    [mark({ shapeScale: 0.01 }), { ...bitmap, captured: true }, 2, [100 - 8, 50 - 8, 32, 32]],
    [mark({ size: 10 }), { ...bitmap, captured: true }, 1, [100 - 16, 50 - 16, 64, 64]],
  ];
  for (const [given, sprite, scale, [x, y, width, height]] of cases) {
    const box = pointerBox(given, sprite, scale);
    const label = JSON.stringify([given, sprite.captured, scale]);
    expect(box.x, label).toBeCloseTo(x!, 1);
    expect(box.y, label).toBeCloseTo(y!, 1);
    expect(box.width, label).toBeCloseTo(width!, 1);
    expect(box.height, label).toBeCloseTo(height!, 1);
  }
});

test("a code sheet goes to the host typeset again only when its code changed", () => {
  const opened = { text: "a", lang: "plain", theme: "dark", filename: "", origin: "typed" as const };
  const render = (code: { text: string }) => `sheet of ${code.text}`;
  expect(retypeset(opened, { ...opened }, render)).toEqual({});
  expect(retypeset(null, opened, render)).toEqual({});
  const edited = { ...opened, text: "b" };
  expect(retypeset(opened, edited, render)).toEqual({ code: edited, sheet: "sheet of b" });
});

test("a pasted picture goes in the middle at its own size, or at half the capture where it is larger", () => {
  const capture = { width: 1920, height: 1080 };
  const cases: [string, { width: number; height: number }, number, ReturnType<typeof pastedPlace>][] = [
    ["small, one unit a pixel", { width: 64, height: 40 }, 1920, { x: 928, y: 520, w: 64, h: 40 }],
    ["small, half a unit a pixel", { width: 64, height: 40 }, 960, { x: 464, y: 260, w: 32, h: 20 }],
    ["as wide as the capture", { width: 1920, height: 200 }, 1920, { x: 480, y: 490, w: 960, h: 100 }],
    ["taller than half of it", { width: 100, height: 1080 }, 1920, { x: 935, y: 270, w: 50, h: 540 }],
  ];
  for (const [name, picture, across, place] of cases)
    expect(pastedPlace(picture, capture, across), name).toEqual(place);
});
