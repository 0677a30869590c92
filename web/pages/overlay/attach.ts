// The overlay page's side of attaching ink to elements: it fetches the elements under its source, aims a ladder of them
// at the pointer (shown by the grid companion as a hint), attaches what is drawn to the aimed rung, has the host follow
// every element that ink is attached to, and moves that ink as their poses arrive.

import {
  AttachPoses,
  ladderAt,
  pointsPerUnit,
  readAttachNode,
  readBox,
  type AttachNode,
  type Rung,
} from "../../shared/ink/attach";
import type { Ink } from "../../shared/ink/engine";
import { isObject, type Box, type Point } from "../../shared/ink/types";
import { call, event, MIN_MOVE } from "./page";

/** An answer without an accessibility tree is asked again this often, this many times. */
const RETRY_MS = 600;
const RETRIES = 5;
/** Poses that stopped changing this long ago have settled: the targets' tree is read again if it is stale. */
const SETTLE_MS = 700;

interface RectPayload {
  x: number;
  y: number;
  w: number;
  h: number;
}
interface HintPayload {
  rect: RectPayload;
  startRect?: RectPayload;
  rungs: { name: string; kind: string; role?: string }[];
  index: number;
  phase: "hover" | "selection";
  start?: string;
}

export interface AttachPage {
  /** Aims the ladder at a point of the page, before a gesture starts there. */
  aimAt(x: number, y: number): void;
  setEditable(on: boolean): void;
}

export function startAttach(ink: Ink, root: HTMLElement, source: string, editable: () => boolean): AttachPage {
  const poses = new AttachPoses();
  if (source.startsWith("window:")) poses.window = source;
  ink.placement = (attachment) => poses.place(attachment);

  let tree: AttachNode | undefined;
  let stale = true;
  let retries = 0;
  let retryTimer: ReturnType<typeof setTimeout> | undefined;
  let settleTimer: ReturnType<typeof setTimeout> | undefined;
  let fetching = false;
  /** Whether an answer has said where the source is, which places attached ink. */
  let placed = false;
  let auto = false;
  let pointer: Point | undefined;
  /** Rungs up (+), towards the screen, from the smallest element under the pointer. */
  let step = 0;
  let ladder: { rungs: Rung[]; index: number } | undefined;
  /** The rung that the stroke being drawn began on. */
  let started: Rung | undefined;
  let boundKey = "";
  let lastHint = "null";

  const bind = call<{ source: string; ids: string[] }>("attach_bind");
  const setHint = call<{ source: string; hint: HintPayload | null }>("set_attach_hint");

  const toPage = (box: Box): RectPayload => {
    const [x, y, w, h] = poses.relative(box);
    return { x, y, w, h };
  };
  const global = ([x, y]: Point): Point => [x + poses.corner()[0], y + poses.corner()[1]];
  /** Where a target is now: its last pose, else its frame in the tree. */
  const frameOf = (rung: Rung): Box => (rung.target && poses.pose(rung.target)?.frame) || rung.rect;

  function sendHint(hint: HintPayload | null) {
    const json = JSON.stringify(hint);
    if (json === lastHint) return;
    lastHint = json;
    void setHint({ source, hint });
  }

  function attachmentOf(rung: Rung | undefined) {
    return rung?.target ? { target: rung.target, at: poses.relative(frameOf(rung)) } : undefined;
  }

  /** The target that all the selected shapes follow, when they follow one. */
  function selectedTarget(): string | undefined {
    if (ink.tool !== "select" || !ink.selection.size) return undefined;
    const targets = new Set(
      ink.scene
        .shapes()
        .filter(({ id }) => ink.selection.has(id))
        .map((shape) => shape.attach?.target),
    );
    const [only] = targets;
    return targets.size === 1 ? only : undefined;
  }

  function payload(phase: HintPayload["phase"]): HintPayload | null {
    if (!ladder?.rungs.length) return null;
    const rung = ladder.rungs[ladder.index]!;
    const hint: HintPayload = {
      rect: toPage(frameOf(rung)),
      rungs: ladder.rungs.map(({ name, kind, role }) => (role ? { name, kind, role } : { name, kind })),
      index: ladder.index,
      phase,
    };
    if (started && ink.drawing) {
      hint.startRect = toPage(frameOf(started));
      hint.start = started.name;
    }
    return hint;
  }

  /** Aims the ladder again: at the selection's element while one is selected, else at the pointer. */
  function aim() {
    if (!editable() || !auto || !tree) {
      ladder = undefined;
      ink.attachment = undefined;
      return sendHint(null);
    }
    const target = selectedTarget();
    const chosen = target ? findTarget(tree, target) : undefined;
    if (chosen) {
      const [x, y, w, h] = poses.pose(target!)?.frame ?? chosen.frame;
      const rungs = ladderAt(tree, [x + w / 2, y + h / 2]);
      const index = rungs.findIndex((rung) => rung.target === target);
      ladder = { rungs, index: Math.max(index, 0) };
      return sendHint(payload("selection"));
    }
    if (!pointer) {
      ladder = undefined;
      return sendHint(null);
    }
    const rungs = ladderAt(tree, global(pointer));
    const index = Math.min(Math.max(step, 0), rungs.length - 1);
    ladder = { rungs, index };
    // The stroke keeps the element that it began on.
    if (!ink.drawing) ink.attachment = attachmentOf(rungs[index]);
    sendHint(payload("hover"));
  }

  function stepRung(by: number) {
    if (!ladder?.rungs.length) return;
    const index = Math.min(Math.max(ladder.index + by, 0), ladder.rungs.length - 1);
    if (index === ladder.index) return;
    if (selectedTarget()) {
      ink.attachSelection(attachmentOf(ladder.rungs[index]));
      ladder.index = index;
      return sendHint(payload("selection"));
    }
    step = index;
    aim();
  }

  async function fetchTargets() {
    if (fetching) return;
    fetching = true;
    clearTimeout(retryTimer);
    const answer = await call<{ source: string }, unknown>("attach_targets")({ source });
    fetching = false;
    if (!isObject(answer)) return;
    const rect = readBox(answer.captureRect);
    if (rect) {
      poses.origin = [rect[0], rect[1]];
      poses.pointsPerUnit = pointsPerUnit(source, rect[2]);
      placed = true;
    }
    tree = readAttachNode(answer.root);
    stale = false;
    if (answer.axReady === true) retries = 0;
    else if (retries < RETRIES) {
      retries++;
      retryTimer = setTimeout(() => editable() && void fetchTargets(), RETRY_MS);
    } else {
      console.info("attach: no accessibility tree; the ladder stops at the window");
    }
    ink.placementChanged();
    aim();
  }

  function rebind() {
    const ids = poses.bindings(ink.attachedTargets());
    // Ink that was attached elsewhere, or before this page loaded, is placed as soon as it arrives.
    if (ids.length && !placed) void fetchTargets();
    const key = JSON.stringify(ids);
    if (key === boundKey) return;
    boundKey = key;
    void bind({ source, ids });
  }

  ink.watch((layer) => {
    if (layer !== "scene") return;
    rebind();
    if (selectedTarget() || ladder) aim();
  });

  const pointAt = (x: number, y: number) => {
    if (pointer && Math.hypot(x - pointer[0], y - pointer[1]) < MIN_MOVE) return;
    pointer = [x, y];
    aim();
  };

  root.addEventListener("pointermove", (e) => editable() && pointAt(e.clientX, e.clientY));
  root.addEventListener("pointerdown", (e) => {
    if (!editable()) return;
    if (e.button === 1) {
      step = 0;
      aim();
    }
  });
  root.addEventListener("pointerup", () => {
    started = undefined;
    aim();
  });
  root.addEventListener(
    "wheel",
    (e) => {
      if (!editable() || !ladder?.rungs.length || e.deltaY === 0) return;
      e.preventDefault();
      stepRung(e.deltaY > 0 ? -1 : 1);
    },
    { passive: false },
  );

  event<unknown>("overlay:pointer")((value) => {
    if (!editable()) return;
    if (!isObject(value) || typeof value.x !== "number" || typeof value.y !== "number") {
      pointer = undefined;
      ladder = undefined;
      ink.attachment = undefined;
      return sendHint(null);
    }
    pointAt(value.x, value.y);
  });
  event<unknown>("attach-auto:changed")((value) => {
    auto = isObject(value) && value.on === true;
    if (editable()) aim();
  });
  event<unknown>("overlay:attach-poses")((value) => {
    if (!poses.absorb(value)) return;
    ink.placementChanged();
    if (ladder) aim();
    clearTimeout(settleTimer);
    settleTimer = setTimeout(() => stale && editable() && void fetchTargets(), SETTLE_MS);
  });
  event<unknown>("overlay:attach-stale")(() => {
    stale = true;
    if (editable()) void fetchTargets();
  });
  addEventListener("pagehide", () => {
    void bind({ source, ids: [] });
    void setHint({ source, hint: null });
  });

  void call<void, boolean>("get_attach_auto")().then((on) => {
    auto = on === true;
    aim();
  });

  return {
    aimAt(x, y) {
      if (!editable()) return;
      pointer = [x, y];
      aim();
      started = ladder?.rungs[ladder.index];
    },
    setEditable(on) {
      if (on) void fetchTargets();
      else {
        ladder = undefined;
        ink.attachment = undefined;
        sendHint(null);
      }
    },
  };
}

function findTarget(node: AttachNode, id: string): AttachNode | undefined {
  if (node.id === id) return node;
  for (const child of node.children) {
    const found = findTarget(child, id);
    if (found) return found;
  }
  return undefined;
}
