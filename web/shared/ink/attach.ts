// Ink attached to an element of another application follows it: the host names the elements under the screen (a tree
// of targets) and tells where the bound ones are now (poses). Everything here comes from the host, and is read as data.

import { isObject, num, text, type Attachment, type Box, type Point } from "./types";

export type AttachKind = "screen" | "window" | "element";

export interface AttachNode {
  id: string;
  kind: AttachKind;
  role?: string;
  label?: string;
  app?: string;
  /** Global screen points. */
  frame: Box;
  covered: boolean;
  children: AttachNode[];
}

/** One step of the ladder of elements under a point, from the smallest up to the screen. */
export interface Rung {
  /** None for the screen itself. */
  target?: string;
  kind: AttachKind;
  name: string;
  role?: string;
  /** Global screen points. */
  rect: Box;
}

export interface Pose {
  frame: Box;
  /** The visible parts of the target's window; absent when nothing covers it. */
  clip?: Box[];
}

/** Where an attached shape stands now, against where it was drawn. */
export interface Placement {
  /** Logical units. */
  offset: Point;
  /** Its element is gone: the shape is an orphan, kept where its element was last seen. */
  gone: boolean;
  /** Its element's window lies wholly under others. */
  covered: boolean;
  /** The visible parts of its element's window, in logical units; absent when nothing covers it. */
  clip?: Box[];
}

const MAX_DEPTH = 64;
const MAX_NODES = 20_000;
const KINDS: readonly AttachKind[] = ["screen", "window", "element"];
/** Roles of containers that only group their children: passed over on the ladder when they have no label. */
const GROUPS = new Set(["AXGroup", "AXUnknown", "AXLayoutArea", "AXSplitGroup", "AXFiller", "AXPanel"]);

export function readBox(value: unknown): Box | undefined {
  if (!Array.isArray(value) || value.length !== 4) return undefined;
  const read = value.map(num);
  return read.every((v) => v !== undefined) ? (read as Box) : undefined;
}

/** A tree of targets as the host sends it, or undefined. Nodes that don't read are left out with their children. */
export function readAttachNode(value: unknown): AttachNode | undefined {
  let budget = MAX_NODES;
  const read = (node: unknown, depth: number): AttachNode | undefined => {
    if (!isObject(node) || --budget < 0) return undefined;
    const id = text(node.id, 400);
    const kind = KINDS.find((k) => k === node.kind);
    const frame = readBox(node.frame);
    if (!id || !kind || !frame) return undefined;
    const children =
      depth < MAX_DEPTH && Array.isArray(node.children)
        ? node.children.map((child) => read(child, depth + 1)).filter((child) => child !== undefined)
        : [];
    return {
      id,
      kind,
      role: text(node.role, 80),
      label: text(node.label, 400),
      app: text(node.app, 200),
      frame,
      covered: node.covered === true,
      children,
    };
  };
  return read(value, 0);
}

export function readPoses(value: unknown): { poses: Map<string, Pose>; gone: string[] } {
  const poses = new Map<string, Pose>();
  const gone: string[] = [];
  if (!isObject(value)) return { poses, gone };
  for (const pose of Array.isArray(value.poses) ? value.poses : []) {
    if (!isObject(pose)) continue;
    const [id, frame] = [text(pose.id, 400), readBox(pose.frame)];
    if (!id || !frame) continue;
    const clip = Array.isArray(pose.clip) ? pose.clip.map(readBox).filter((box) => box !== undefined) : undefined;
    poses.set(id, clip ? { frame, clip } : { frame });
  }
  for (const id of Array.isArray(value.gone) ? value.gone : []) if (typeof id === "string") gone.push(id);
  return { poses, gone };
}

/** How a rung is named: its application and label, else its role, else its kind. */
export function rungName(node: Pick<AttachNode, "kind" | "role" | "label" | "app">): string {
  const named = [node.app, node.label].filter((part) => part?.trim()).join(" — ");
  if (named) return named;
  const role = node.role?.replace(/^AX/, "");
  if (role) return role;
  return node.kind === "screen" ? "Screen" : node.kind === "window" ? "Window" : "Element";
}

const contains = ([x, y, w, h]: Box, [px, py]: Point) => px >= x && py >= y && px <= x + w && py <= y + h;
const area = (box: Box) => box[2] * box[3];
const sameBox = (a: Box, b: Box) => a.every((v, i) => Math.abs(v - b[i]!) < 0.5);

/**
 * The targets under a point (global screen points), from the smallest up to the screen: of all chains of nodes whose
 * frames hold the point, the one that ends in the smallest frame. Covered nodes are passed over, and so are unlabelled
 * groups in between that add nothing.
 */
export function ladderAt(root: AttachNode, at: Point): Rung[] {
  let best: AttachNode[] | undefined;
  const walk = (node: AttachNode, chain: AttachNode[]) => {
    const inside = node.children.filter((child) => !child.covered && contains(child.frame, at));
    if (!inside.length) {
      const last = chain[chain.length - 1]!;
      if (!best || area(last.frame) < area(best[best.length - 1]!.frame)) best = chain;
      return;
    }
    for (const child of inside) walk(child, [...chain, child]);
  };
  if (!contains(root.frame, at) && root.frame[2] > 0) return [];
  walk(root, [root]);
  const chain = best ?? [root];
  const kept = chain.filter((node, i) => {
    if (i === 0 || i === chain.length - 1 || node.kind !== "element" || node.label?.trim()) return true;
    return !(GROUPS.has(node.role ?? "") || sameBox(node.frame, chain[i + 1]!.frame));
  });
  return kept
    .map((node, i) => ({
      target: i === 0 && node.kind === "screen" ? undefined : node.id,
      kind: node.kind,
      name: rungName(node),
      role: node.role,
      rect: node.frame,
    }))
    .reverse();
}

/**
 * The poses of one source's bound targets, and the units that turn them into the drawing's: `origin` is the source's
 * top-left corner as the host last said and `pointsPerUnit` the size of one logical unit, both in global screen points.
 * A window source's corner is where its window's own pose puts it, once there is one.
 */
export class AttachPoses {
  origin: Point = [0, 0];
  pointsPerUnit = 1;
  /** The window source, whose pose moves the corner. */
  window?: string;
  private poses = new Map<string, Pose>();
  private gone = new Set<string>();

  /** Takes a host's report of what changed; true when anything did. */
  absorb(payload: unknown): boolean {
    const { poses, gone } = readPoses(payload);
    for (const [id, pose] of poses) {
      this.poses.set(id, pose);
      this.gone.delete(id);
    }
    for (const id of gone) this.gone.add(id);
    return poses.size > 0 || gone.length > 0;
  }

  clear() {
    this.poses.clear();
    this.gone.clear();
  }

  pose(target: string): Pose | undefined {
    return this.poses.get(target);
  }

  /** The source's top-left corner now, in global points. */
  corner(): Point {
    const frame = this.window ? this.poses.get(this.window)?.frame : undefined;
    return frame ? [frame[0], frame[1]] : this.origin;
  }

  /** A frame in global points, as the source's own coordinates in which an attachment is kept. */
  relative([x, y, w, h]: Box): Box {
    const [ox, oy] = this.corner();
    return [x - ox, y - oy, w, h];
  }

  /** The targets to follow for these attachments: a window source's own window too, which places the rest. */
  bindings(targets: string[]): string[] {
    return this.window && targets.length && !targets.includes(this.window) ? [...targets, this.window] : targets;
  }

  /** Undefined until the target's first pose arrives: till then the shape stays where it was drawn. */
  place(attachment: Attachment): Placement | undefined {
    const pose = this.poses.get(attachment.target);
    if (!pose) return this.gone.has(attachment.target) ? { offset: [0, 0], gone: true, covered: false } : undefined;
    const [x, y] = this.relative(pose.frame);
    const k = this.pointsPerUnit > 0 ? this.pointsPerUnit : 1;
    const gone = this.gone.has(attachment.target);
    const placement: Placement = {
      offset: [(x - attachment.at[0]) / k, (y - attachment.at[1]) / k],
      gone,
      covered: !gone && pose.clip !== undefined && pose.clip.length === 0,
    };
    if (pose.clip?.length && !gone) {
      placement.clip = pose.clip.map((box) => {
        const [cx, cy, cw, ch] = this.relative(box);
        return [cx / k, cy / k, cw / k, ch / k] as Box;
      });
    }
    return placement;
  }
}

/** One logical unit in points: 1000 units across a display, 1.28 points a unit on a window. */
export function pointsPerUnit(source: string, sourceWidth: number): number {
  return source.startsWith("window:") ? 1.28 : sourceWidth / 1000;
}
