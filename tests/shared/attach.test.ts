import { expect, test } from "@playwright/test";
import { AttachPoses, ladderAt, readAttachNode, type AttachNode } from "../../web/shared/ink/attach";
import { Ink } from "../../web/shared/ink/engine";
import { readFields, type Op } from "../../web/shared/ink/types";

type Loose = Partial<Omit<AttachNode, "children">> & { children?: unknown[] };
const node = (id: string, kind: AttachNode["kind"], frame: number[], more: Loose = {}): unknown => ({
  id,
  kind,
  frame,
  ...more,
});

test.describe("the ladder under a point", () => {
  const tree = readAttachNode(
    node("display:1", "screen", [0, 0, 1000, 800], {
      children: [
        // Two windows overlap at (150, 150): the chain that ends in the smaller frame wins.
        node("window:1#", "window", [0, 0, 600, 600], {
          app: "Big",
          children: [node("window:1#0", "element", [100, 100, 300, 300], { role: "AXList", label: "Rows" })],
        }),
        node("window:2#", "window", [120, 120, 200, 200], {
          label: "Small",
          children: [
            // An unlabelled wrapper of the same size as what it holds adds nothing.
            node("window:2#0", "element", [140, 140, 50, 50], {
              role: "AXLayoutItem",
              children: [node("window:2#0/0", "element", [140, 140, 50, 50], { role: "AXButton" })],
            }),
          ],
        }),
        node("window:3#", "window", [140, 140, 10, 10], { covered: true }),
      ],
    }),
  )!;

  test("keeps the chain ending in the smallest frame, and passes over covered nodes and empty wrappers", () => {
    expect(ladderAt(tree, [150, 150]).map(({ target, name }) => [target, name])).toEqual([
      ["window:2#0/0", "Button"],
      ["window:2#", "Small"],
      [undefined, "Screen"],
    ]);
    expect(ladderAt(tree, [500, 500]).map(({ name }) => name)).toEqual(["Big", "Screen"]);
    expect(ladderAt(tree, [2000, 2000])).toEqual([]);
  });

  test("reads only well-formed nodes", () => {
    expect(readAttachNode({ id: "x", kind: "planet", frame: [0, 0, 1, 1] })).toBeUndefined();
    expect(readAttachNode({ id: "x", kind: "screen", frame: [0, 0, 1] })).toBeUndefined();
    const read = readAttachNode(
      node("d", "screen", [0, 0, 9, 9], { children: [7, node("e", "element", [1, 1, 1, 1])] }),
    );
    expect(read?.children.map(({ id }) => id)).toEqual(["e"]);
  });
});

test.describe("attached shapes", () => {
  function attached() {
    const committed: Op[][] = [];
    const ink = new Ink(
      (ops) => committed.push(ops),
      () => 0,
      "me",
    );
    const poses = new AttachPoses();
    poses.origin = [1000, 0];
    poses.pointsPerUnit = 2;
    ink.placement = (attachment) => poses.place(attachment);
    ink.attachment = { target: "t", at: [10, 10, 20, 20] };
    ink.pointerDown({ x: 0, y: 0 });
    ink.pointerMove({ x: 10, y: 0 });
    ink.pointerUp();
    ink.attachment = undefined;
    return { ink, poses, committed };
  }
  const firstPoint = (ink: Ink) => (ink.visibleShapes()[0]?.geometry as { points: number[] } | undefined)?.points[0];

  test("follow their element's pose in logical units, and are orphans once it is gone", () => {
    const { ink, poses } = attached();
    expect(firstPoint(ink)).toBe(0);
    poses.absorb({ poses: [{ id: "t", frame: [1030, 10, 20, 20] }], gone: [] });
    expect(firstPoint(ink)).toBe(10); // 20 points at 2 points a unit
    // Partly covered, it shows only where its window does: the clip is in logical units too.
    poses.absorb({ poses: [{ id: "t", frame: [1030, 10, 20, 20], clip: [[1000, 0, 40, 100]] }] });
    expect(ink.visibleShapes()[0]?.clip).toEqual([[0, 0, 20, 50]]);
    expect(ink.exportDocument().shapes[0]!.fields).not.toHaveProperty("clip");
    poses.absorb({ poses: [{ id: "t", frame: [1030, 10, 20, 20], clip: [] }] });
    expect(ink.visibleShapes()).toEqual([]);
    expect(ink.attachStatus()).toEqual({ orphans: 0, covered: 1 });
    poses.absorb({ poses: [], gone: ["t"] });
    expect(ink.visibleShapes()).toEqual([]);
    expect(ink.attachStatus()).toEqual({ orphans: 1, covered: 0 });
    ink.showOrphans = true;
    expect(firstPoint(ink)).toBe(10);
  });

  test("flattened or detached, stay where they are seen; undo attaches them again", () => {
    const { ink, poses, committed } = attached();
    poses.absorb({ poses: [{ id: "t", frame: [1030, 10, 20, 20] }] });
    const [id] = ink.scene.shapes().map((shape) => shape.id);
    ink.select([id!]);
    ink.attachSelection(undefined);
    expect(committed.at(-1)![0]!.fields).toMatchObject({
      attach: null,
      geometry: { points: [10, 0, 0.5, 20, 0, 0.5] },
    });
    expect(ink.attachedTargets()).toEqual([]);
    expect(firstPoint(ink)).toBe(10);
    ink.undo();
    expect(ink.attachedTargets()).toEqual(["t"]);
    expect(firstPoint(ink)).toBe(10);

    poses.absorb({ gone: ["t"] });
    ink.flattenOrphans();
    expect(ink.attachedTargets()).toEqual([]);
    expect(firstPoint(ink)).toBe(10);
  });

  test("on a window, are placed from where the window is now, which is followed with them", () => {
    const poses = new AttachPoses();
    poses.window = "window:7";
    poses.origin = [500, 500];
    poses.pointsPerUnit = 1.28;
    expect(poses.bindings(["0/1"])).toEqual(["0/1", "window:7"]);
    expect(poses.bindings([])).toEqual([]);
    const attachment = { target: "0/1", at: [10, 20, 30, 30] as [number, number, number, number] };
    poses.absorb({
      poses: [
        { id: "0/1", frame: [610, 620, 30, 30] },
        { id: "window:7", frame: [600, 600, 400, 300] },
      ],
    });
    expect(poses.place(attachment)?.offset).toEqual([0, 0]);
    poses.absorb({ poses: [{ id: "0/1", frame: [610, 684, 30, 30] }] });
    expect(poses.place(attachment)?.offset).toEqual([0, 50]); // scrolled 64 points within the window
  });

  test("keep their attachment in documents, and a peer's malformed one is dropped", () => {
    const { ink } = attached();
    const doc = ink.exportDocument();
    expect(doc.shapes[0]!.fields.attach).toEqual({ target: "t", at: [10, 10, 20, 20] });
    const other = new Ink(
      () => {},
      () => 0,
      "other",
    );
    other.loadDocument(doc);
    expect(other.attachedTargets()).toEqual(["t"]);
    for (const attach of [{ target: "t", at: [1, 2] }, { target: "", at: [0, 0, 0, 0] }, "t", { at: [0, 0, 0, 0] }])
      expect(readFields({ attach }).attach).toBeUndefined();
  });
});
