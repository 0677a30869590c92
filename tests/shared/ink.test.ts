import { expect, test } from "@playwright/test";
import { sceneAnnotations } from "../../web/shared/ink/annotations";
import { Ink, type PointerInput } from "../../web/shared/ink/engine";
import { OpCursor, type SyncRequest } from "../../web/shared/ink/sync";
import type { Op } from "../../web/shared/ink/types";

/** An engine whose commits are kept, on a clock the test moves. */
function engine(author = "me") {
  const committed: Op[][] = [];
  const clock = { now: 0 };
  const ink = new Ink(
    (ops) => committed.push(ops),
    () => clock.now,
    author,
  );
  return { ink, committed, clock };
}

function stroke(ink: Ink, ...points: [number, number, number?][]) {
  const [first, ...rest] = points.map(([x, y, pressure]): PointerInput => ({ x, y, pressure }));
  ink.pointerDown(first!);
  for (const point of rest) ink.pointerMove(point);
  ink.pointerUp();
}

const set = (id: string, fields: object, by = "peer", seq = 1) => ({ kind: "set", id, by, seq, fields });
const line = { type: "stroke", geometry: { points: [0, 0, 0.5, 10, 10, 0.5] }, z: 1 };

test.describe("the op cursor", () => {
  type Held = [epoch: number | null, count: number];
  type Seen = { reset: number; applied: unknown[]; asked: SyncRequest[]; logged: string[] };
  // prettier-ignore
  const cases: [string, Held, object, Held, Partial<Seen>][] = [
    ["a batch that follows on is applied", [7, 2], { epoch: 7, base: 2, ops: ["c"] }, [7, 3], { applied: ["c"] }],
    ["a gap is not applied but asked for", [7, 3], { epoch: 7, base: 5, ops: ["f"] }, [7, 3], { asked: [{ epoch: 7, have: 3 }] }],
    ["an overlap adds only what is new", [7, 2], { epoch: 7, base: 1, ops: ["b", "c", "d"] }, [7, 4], { applied: ["c", "d"] }],
    ["an old batch changes nothing", [7, 4], { epoch: 7, base: 0, ops: ["a"] }, [7, 4], {}],
    ["a new log from its start resets the scene", [7, 4], { epoch: 9, base: 0, ops: ["x"] }, [9, 1], { reset: 1, applied: ["x"] }],
    ["a new log from its middle is asked for", [7, 4], { epoch: 9, base: 2, ops: ["x"] }, [7, 4], { asked: [{ epoch: 7, have: 4 }] }],
    ["the first batch starts the copy", [null, 0], { epoch: 3, base: 0, ops: [] }, [3, 0], { reset: 1 }],
    ["what isn't a batch is logged", [7, 1], { epoch: "7", base: 1, ops: [] }, [7, 1], { logged: ["bad ops"] }],
    ["a negative base is no batch", [7, 1], { epoch: 7, base: -1, ops: [] }, [7, 1], { logged: ["bad ops"] }],
  ];
  for (const [name, [epoch, count], batch, after, expected] of cases) {
    test(name, () => {
      const seen: Seen = { reset: 0, applied: [], asked: [], logged: [] };
      const cursor = new OpCursor({
        reset: () => seen.reset++,
        apply: (ops) => seen.applied.push(...ops),
        request: (ask) => void seen.asked.push(ask),
        log: (message) => seen.logged.push(message),
      });
      Object.assign(cursor, { epoch, count });
      cursor.absorb(batch);
      expect([cursor.epoch, cursor.count]).toEqual(after);
      expect(seen).toEqual({ reset: 0, applied: [], asked: [], logged: [], ...expected });
    });
  }

  test("one catch-up is in flight at a time, and one asked for meanwhile follows its answer", async () => {
    const asked: SyncRequest[] = [];
    let answer: (value: unknown) => void = () => {};
    const cursor = new OpCursor({
      reset: () => {},
      apply: () => {},
      request: (ask) => {
        asked.push(ask);
        return new Promise((resolve) => (answer = resolve));
      },
      log: () => {},
    });
    cursor.catchUp();
    cursor.catchUp();
    cursor.catchUp();
    expect(asked).toEqual([{ epoch: null, have: 0 }]);
    answer({ epoch: 4, base: 0, ops: [1, 2] });
    await expect
      .poll(() => asked)
      .toEqual([
        { epoch: null, have: 0 },
        { epoch: 4, have: 2 },
      ]);
  });

  test("the copy is settled only once every catch-up asked for is answered", async () => {
    const answers: ((value: unknown) => void)[] = [];
    const cursor = new OpCursor({
      reset: () => {},
      apply: () => {},
      request: () => new Promise((resolve) => answers.push(resolve)),
      log: () => {},
    });
    let settled = false;
    await cursor.settled(); // Nothing asked yet.
    cursor.catchUp();
    cursor.catchUp();
    void cursor.settled().then(() => (settled = true));
    answers[0]!({ epoch: 4, base: 0, ops: [1] });
    await expect.poll(() => answers.length).toBe(2);
    expect(settled).toBe(false);
    answers[1]!({ epoch: 4, base: 1, ops: [2] });
    await expect.poll(() => settled).toBe(true);
    expect(cursor.count).toBe(2);
  });
});

test.describe("the engine", () => {
  test("a pen stroke is shared while it is drawn and committed once, with its pressure", () => {
    const { ink, committed } = engine();
    ink.pointerDown({ x: 10, y: 10, pressure: 0.2 });
    ink.pointerMove({ x: 20, y: 15, pressure: 0.9 });
    const { provisional } = ink.takeOutgoing();
    expect(provisional).toMatchObject({
      by: "me",
      id: "me:1",
      shape: { type: "stroke", geometry: { points: [10, 10, 0.2, 20, 15, 0.9] } },
    });
    expect(ink.takeOutgoing()).toEqual({});
    ink.pointerMove({ x: 30, y: 20 });
    ink.pointerUp();
    expect(committed).toEqual([
      [
        {
          kind: "set",
          id: "me:1",
          by: "me",
          seq: 1,
          fields: expect.objectContaining({ type: "stroke", z: 1, deleted: false }),
        },
      ],
    ]);
    expect(committed[0]![0]!.fields.geometry).toEqual({ points: [10, 10, 0.2, 20, 15, 0.9, 30, 20, 0.5] });
    expect(ink.scene.shapes()).toHaveLength(1);
    expect(ink.liveShapes()).toEqual([]);
  });

  test("its own ops coming back from the log are not drawn twice, and the next shape goes on top", () => {
    const { ink, committed } = engine();
    stroke(ink, [0, 0], [5, 5]);
    ink.absorb(committed[0]!);
    expect(ink.scene.hasPending).toBe(false);
    expect(ink.scene.shapes().map((s) => s.id)).toEqual(["me:1"]);
    ink.absorb([set("peer:1", { ...line, z: 2 })]);
    stroke(ink, [0, 0], [5, 5]);
    expect(ink.scene.shapes().map((s) => [s.id, s.z])).toEqual([
      ["me:1", 1],
      ["peer:1", 2],
      ["me:2", 3],
    ]);
  });

  test("ops that will never reach the log can be withdrawn, and those it gave back stay", () => {
    const { ink, committed } = engine();
    stroke(ink, [0, 0], [5, 5]);
    ink.absorb(committed[0]!);
    stroke(ink, [9, 9], [20, 20]);
    ink.withdraw();
    expect(ink.scene.shapes().map(({ id }) => id)).toEqual(["me:1"]);
  });

  test("undo and redo send the changes back and forth, and a new change ends redoing", () => {
    const { ink, committed } = engine();
    stroke(ink, [0, 0], [5, 5]);
    expect(ink.status()).toMatchObject({ canUndo: true, canRedo: false, isEmpty: false });
    ink.undo();
    expect(committed[1]).toMatchObject([{ id: "me:1", fields: { deleted: true } }]);
    expect(ink.status()).toMatchObject({ canUndo: false, canRedo: true, isEmpty: true });
    ink.redo();
    expect(committed[2]).toMatchObject([{ id: "me:1", fields: { type: "stroke", deleted: false } }]);
    ink.undo();
    stroke(ink, [1, 1], [2, 2]);
    expect(ink.status()).toMatchObject({ canUndo: true, canRedo: false });
  });

  test("clear erases every shape in one change, which undo brings back", () => {
    const { ink, committed } = engine();
    ink.absorb([set("a", line), set("b", line, "peer", 2)]);
    ink.clear();
    expect(committed[0]).toMatchObject([
      { id: "a", fields: { deleted: true } },
      { id: "b", fields: { deleted: true } },
    ]);
    expect(ink.scene.shapes()).toEqual([]);
    ink.undo();
    expect(committed[1]).toMatchObject([
      { id: "a", fields: { deleted: false } },
      { id: "b", fields: { deleted: false } },
    ]);
    expect(ink.scene.shapes()).toHaveLength(2);
  });

  test("the eraser and the barrel button erase what they touch; a reset forgets the history", () => {
    const { ink, committed } = engine();
    ink.absorb([set("a", line), set("far", { ...line, geometry: { points: [500, 500, 0.5] } })]);
    ink.setTool("eraser");
    stroke(ink, [20, 0], [5, 4]);
    expect(committed).toMatchObject([[{ id: "a", fields: { deleted: true } }]]);
    ink.setTool("pen");
    ink.pointerDown({ x: 500, y: 501, secondary: true });
    ink.pointerUp();
    expect(ink.scene.shapes()).toEqual([]);
    ink.reset();
    expect(ink.status()).toMatchObject({ canUndo: false, isEmpty: true });
  });

  test("a tool chosen during a gesture ends it as a release would, keeping what it did", () => {
    const { ink, committed } = engine();
    ink.absorb([set("a", line)]);
    ink.setTool("eraser");
    ink.pointerDown({ x: 5, y: 5 });
    ink.setTool("pen");
    ink.pointerUp({ x: 5, y: 5 });
    expect(committed).toMatchObject([[{ id: "a", fields: { deleted: true } }]]);
    expect(ink.scene.shapes()).toEqual([]);

    ink.pointerDown({ x: 100, y: 100 });
    ink.pointerMove({ x: 140, y: 120 });
    ink.setTool("select");
    ink.pointerMove({ x: 300, y: 300 });
    ink.pointerUp();
    expect(committed.at(-1)).toMatchObject([
      { fields: { type: "stroke", geometry: { points: [100, 100, 0.5, 140, 120, 0.5] } } },
    ]);
    expect(ink.drawing).toBe(false);
  });

  test("moving a selection shares its transform while it moves, then commits the new geometry", () => {
    const { ink, committed } = engine();
    ink.absorb([set("a", line)]);
    ink.setTool("select");
    ink.pointerDown({ x: 5, y: 5 });
    ink.pointerMove({ x: 105, y: 55 });
    expect(ink.takeOutgoing().transform).toEqual({ by: "me", ids: ["a"], matrix: [1, 0, 0, 1, 100, 50] });
    expect(ink.status().transforming).toBe(true);
    ink.pointerUp();
    expect(ink.takeOutgoing().transform).toEqual({ by: "me", ids: ["a"], matrix: null });
    expect(committed).toEqual([
      [expect.objectContaining({ id: "a", fields: { geometry: { points: [100, 50, 0.5, 110, 60, 0.5] } } })],
    ]);
    expect(JSON.parse(ink.status().selectionStyle)).toMatchObject({ color: "#ff3b30" });
    ink.eraseSelection();
    expect(ink.status().selectionStyle).toBe("");
  });

  test("another viewer's stroke shows until its shape is committed, and is let go when its author goes quiet", () => {
    const { ink, clock } = engine();
    const frame = { by: "peer", id: "peer:1", shape: { type: "stroke", geometry: { points: [1, 1, 0.5] }, style: {} } };
    ink.remoteProvisional(frame);
    expect(ink.liveShapes()).toHaveLength(1);
    ink.absorb([set("peer:1", line)]);
    expect(ink.liveShapes()).toHaveLength(0);
    ink.remoteProvisional(frame); // Late: the shape is there already.
    expect(ink.liveShapes()).toHaveLength(0);
    ink.remoteProvisional({ ...frame, id: "peer:2" });
    ink.remoteCursor({ x: 3, y: 4, kind: "pen", down: true, color: "#00ff00", pressure: 0.7 });
    clock.now = 5000;
    expect(ink.tick()).toBe(false);
    expect([ink.liveShapes(), ink.cursor]).toEqual([[], undefined]);
  });

  test("another viewer's move shows while it lasts, and not on top of the geometry it commits", () => {
    const { ink } = engine();
    ink.absorb([set("a", line)]);
    ink.remoteTransform({ by: "peer", ids: ["a"], matrix: [1, 0, 0, 1, 100, 0] });
    expect(ink.visibleShapes()[0]!.geometry).toEqual({ points: [100, 0, 0.5, 110, 10, 0.5] });
    ink.absorb([set("a", { geometry: { points: [100, 0, 0.5, 110, 10, 0.5] } }, "peer", 2)]);
    expect(ink.visibleShapes()[0]!.geometry).toEqual({ points: [100, 0, 0.5, 110, 10, 0.5] });
  });

  test("text is committed when its editing ends, and an empty one never is", () => {
    const { ink, committed } = engine();
    ink.setTool("text");
    ink.beginText(10, 20);
    ink.endText();
    expect(ink.takeOutgoing().provisional).toEqual({ by: "me", id: "me:1", shape: null });
    ink.beginText(10, 20);
    ink.editText("Look <b>here</b>");
    expect(ink.status().editingText).toBe(true);
    ink.endText();
    expect(committed).toMatchObject([
      [{ fields: { type: "text", text: "Look <b>here</b>", geometry: { x: 10, y: 20 } } }],
    ]);
  });

  test("counters count on from the highest one there is", () => {
    const { ink } = engine();
    ink.setTool("counter");
    for (const x of [10, 20, 30]) ink.pointerDown({ x, y: 10 });
    expect(ink.scene.shapes().map((s) => (s.type === "counter" ? s.n : 0))).toEqual([1, 2, 3]);
    ink.undo();
    expect(ink.status().nextCounter).toBe(3);
  });

  test("a document reads back as the same scene, replacing what was there", () => {
    const { ink } = engine();
    ink.absorb([set("old", line)]);
    const other = engine("other").ink;
    other.absorb([set("a", line), set("b", { type: "text", geometry: { x: 1, y: 2 }, z: 2, text: "hi" })]);
    const doc = other.exportDocument();
    expect(doc.format).toBe("velnor/scene@1");
    expect(Object.keys(doc.shapes[1]!.fields)).toEqual([...Object.keys(doc.shapes[1]!.fields)].sort());
    expect(doc.shapes[1]).toMatchObject({ id: "b", fields: { type: "text", text: "hi" } });
    expect(ink.loadDocument(doc)).toBe(true);
    expect(ink.scene.shapes().map(({ type }) => type)).toEqual(["stroke", "text"]);
    expect(ink.loadDocument({ shapes: "no" })).toBe(false);
  });

  test("an image's picture travels in its geometry and comes back", () => {
    const src = "data:image/png;base64,iVBORw0KGgo=";
    const other = engine("other").ink;
    other.absorb([set("a", { type: "image", geometry: { x: 0, y: 0, w: 9, h: 9 }, z: 1, src })]);
    const doc = other.exportDocument();
    expect(doc.shapes[0]!.fields).toMatchObject({ type: "image", geometry: { src, w: 9 } });
    expect(doc.shapes[0]!.fields).not.toHaveProperty("src");
    const { ink } = engine();
    expect(ink.loadDocument(doc)).toBe(true);
    expect(ink.scene.shapes()).toMatchObject([{ type: "image", src, geometry: { w: 9 } }]);
  });
});

test.describe("what peers send is data", () => {
  // prettier-ignore
  const cases: [string, object, (ink: Ink) => unknown, unknown][] = [
    ["a colour that is no colour is not used",
      set("a", { ...line, style: { color: "red;background:url(http://x)" } }), (ink) => ink.scene.shapes()[0]!.style.color, "#ff3b30"],
    ["an image from elsewhere is never loaded",
      set("a", { type: "image", geometry: { x: 0, y: 0, w: 9, h: 9 }, z: 1, src: "http://example.test/x.png" }), (ink) => ink.scene.shapes(), []],
    ["an image of script is refused",
      set("a", { type: "image", geometry: { x: 0, y: 0, w: 9, h: 9 }, z: 1, src: "data:text/html;base64,PHNjcmlwdD4=" }), (ink) => ink.scene.shapes(), []],
    ["an inline image is drawn",
      set("a", { type: "image", geometry: { x: 0, y: 0, w: 9, h: 9 }, z: 1, src: "data:image/png;base64,iVBORw0KGgo=" }), (ink) => ink.scene.shapes().length, 1],
    ["markup in a text stays text",
      set("a", { type: "text", geometry: { x: 0, y: 0 }, z: 1, text: "<img src=x onerror=alert(1)>" }), (ink) => (ink.scene.shapes()[0] as { text: string }).text, "<img src=x onerror=alert(1)>"],
    ["a geometry with a string in it is no shape",
      set("a", { ...line, geometry: { points: [0, 0, 0.5, "1e400", 2, 0.5] } }), (ink) => ink.scene.shapes(), []],
    ["numbers out of all range are no shape",
      set("a", { type: "rect", geometry: { x: 1e300, y: 0, w: 5, h: 5 }, z: 1 }), (ink) => ink.scene.shapes(), []],
    ["a line too wide is narrowed",
      set("a", { ...line, style: { width: 1e5 } }), (ink) => ink.scene.shapes()[0]!.style.width, 500],
    ["an unknown type is no shape",
      set("a", { ...line, type: "script" }), (ink) => ink.scene.shapes(), []],
    ["an op of another kind is ignored",
      { kind: "frame", id: "a", fields: line }, (ink) => ink.scene.elements().size, 0],
    ["a prototype's name as an id harms nothing",
      set("__proto__", line), (ink) => [ink.scene.shapes().length, ({} as Record<string, unknown>).type], [1, undefined]],
  ];
  for (const [name, op, read, expected] of cases) {
    test(name, () => {
      const { ink } = engine();
      ink.absorb([op]);
      expect(read(ink)).toEqual(expected);
    });
  }

  test("frames and cursors that don't read are dropped", () => {
    const { ink } = engine();
    for (const frame of [null, 5, { by: "p" }, { by: "p", id: "x", shape: { type: "virus" } }])
      ink.remoteProvisional(frame);
    ink.remoteTransform({ by: "p", ids: ["a"], matrix: [1, 0, 0, 1, "9", 0] });
    ink.remoteCursor({ x: "1", y: 2 });
    ink.remoteCursor({ x: 1, y: 2, color: "url(javascript:1)", kind: 7 });
    expect(ink.liveShapes()).toEqual([]);
    expect(ink.cursor?.value).toEqual({ x: 1, y: 2, kind: null, down: false, color: null, pressure: null });
  });
});

test.describe("the scene as a capture reads it", () => {
  test("shapes become annotations named by the order they were made in, deleted ones counted", () => {
    const { ink } = engine();
    const closed = [
      0, 0, 0.5, 50, 0, 0.5, 100, 0, 0.5, 100, 50, 0.5, 100, 100, 0.5, 50, 100, 0.5, 0, 100, 0.5, 0, 5, 0.5,
    ];
    ink.absorb([
      set("s", { type: "stroke", geometry: { points: closed }, z: 5, style: { width: 4, color: "#112233" } }),
      set("gone", line),
      set("gone", { deleted: true }),
      set("ar", { type: "arrow", geometry: { from: [0, 0], to: [10, 0] }, z: 2 }),
      set("ar2", { type: "arrow", geometry: { from: [0, 0], to: [10, 0], via: [5, 5] }, z: 3, style: { tail: "dot" } }),
      set("c", { type: "counter", geometry: { x: 50, y: 50 }, z: 4, n: 7, style: { fontSize: 20 } }),
      set("m", { type: "mosaic", geometry: { x: 0, y: 0, w: 10, h: 20 }, z: 1, style: { cell: 6, effect: "blur" } }),
    ]);
    const { annotations, mosaics, next } = sceneAnnotations(ink);
    expect(next).toBe(7);
    expect(annotations).toEqual([
      {
        id: "a1",
        order: 4,
        type: "freehand",
        bbox: [-2, -2, 104, 104],
        enclosedBbox: [0, 0, 100, 100],
        color: "#112233",
      },
      { id: "a3", order: 1, type: "arrow", from: [0, 0], to: [10, 0], color: "#ff3b30" },
      {
        id: "a4",
        order: 2,
        type: "arrow",
        from: [0, 0],
        to: [10, 0],
        color: "#ff3b30",
        via: [5, 5],
        tail: "dot",
        head: "arrow",
        mid: "none",
      },
      { id: "a5", order: 3, type: "text", bbox: [36, 36, 28, 28], content: "7" },
      { id: "a6", order: 0, type: "mosaic", bbox: [0, 0, 10, 20], cell: 6, effect: "blur" },
    ]);
    expect(mosaics).toEqual([
      {
        id: "a6",
        quad: [
          [0, 0],
          [10, 0],
          [10, 20],
          [0, 20],
        ],
        cell: 6,
        effect: "blur",
      },
    ]);
  });

  test("an open stroke encloses nothing, and an empty scene has nothing to say", () => {
    const { ink } = engine();
    expect(sceneAnnotations(ink)).toEqual({ annotations: [], mosaics: [], next: 1 });
    const open = Array.from({ length: 10 }, (_, i) => [i * 20, i % 2 ? 30 : 0, 0.5]).flat();
    ink.absorb([set("s", { type: "stroke", geometry: { points: open }, z: 1 })]);
    expect(sceneAnnotations(ink).annotations[0]).toMatchObject({ type: "freehand", enclosedBbox: null });
  });
});
