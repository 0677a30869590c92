// The overlay page's rules apart from the page: how a control changes the engine, and which of the engine's states
// are reported to the host, each only when it changed.

import type { Ink } from "../../shared/ink/engine";
import { imageSource, isObject, num, text } from "../../shared/ink/types";
import { call } from "./page";

export interface ControlPlace {
  /** The page's centre, in logical units. */
  centre(): [number, number];
  /** The long side of an added image, in logical units. */
  fit: number;
}

/** Applies one control; false for a kind this page doesn't know, which is ignored. */
export function applyControl(ink: Ink, payload: unknown, place?: ControlPlace): boolean {
  if (!isObject(payload)) return false;
  switch (payload.kind) {
    case "tool": {
      const tool = text(payload.tool, 40);
      if (tool === undefined) return false;
      ink.setTool(tool);
      return true;
    }
    case "style":
      ink.setStyle(payload.style);
      return true;
    case "styleSelection":
      ink.styleSelection(payload.style);
      return true;
    case "undo":
      ink.undo();
      return true;
    case "redo":
      ink.redo();
      return true;
    case "clear":
      ink.clear();
      return true;
    case "cancelStroke":
      ink.cancelStroke();
      return true;
    case "eraseSelection":
      ink.eraseSelection();
      return true;
    case "loadDocument":
      return ink.loadDocument(payload.doc);
    case "showOrphans":
      ink.showOrphans = payload.on === true;
      ink.placementChanged();
      return true;
    case "flattenOrphans":
      ink.flattenOrphans();
      return true;
    case "removeOrphans":
      ink.removeOrphans();
      return true;
    case "image": {
      const src = imageSource(payload.src);
      const [w, h] = [num(payload.w), num(payload.h)];
      if (!src || !place || !w || !h || w <= 0 || h <= 0) return false;
      const k = place.fit / Math.max(w, h);
      const [cx, cy] = place.centre();
      ink.addImage(src, w * k, h * k, cx - (w * k) / 2, cy - (h * k) / 2);
      return true;
    }
    default:
      return false;
  }
}

interface Reported {
  present: boolean;
  availability?: string;
  next: number;
  orphans?: string;
  style: string;
  transforming: boolean;
  editing: boolean;
}

/** Returns the function that reports whatever changed since the last call, at most once a task. */
export function reporter(ink: Ink, source: string): () => void {
  const sent: Reported = { present: false, next: 1, style: "", transforming: false, editing: false };
  let queued = false;
  const flush = () => {
    queued = false;
    const status = ink.status();
    const present = !status.isEmpty;
    if (present !== sent.present) {
      sent.present = present;
      void call("captures_report_drawing")({ source, present });
    }
    const availability = JSON.stringify([status.canUndo, status.canRedo, status.isEmpty]);
    if (availability !== sent.availability) {
      sent.availability = availability;
      const { canUndo, canRedo, isEmpty } = status;
      void call("report_draw_availability")({ source, canUndo, canRedo, isEmpty });
    }
    if (status.nextCounter !== sent.next) {
      sent.next = status.nextCounter;
      void call("report_next_counter")({ source, n: status.nextCounter });
    }
    const { orphans: count, covered } = ink.attachStatus();
    const orphans = JSON.stringify([count, ink.showOrphans, covered]);
    if (orphans !== sent.orphans) {
      sent.orphans = orphans;
      void call("report_draw_orphans")({ source, count, shown: ink.showOrphans, covered });
    }
    if (status.selectionStyle !== sent.style) {
      sent.style = status.selectionStyle;
      const style = status.selectionStyle ? JSON.parse(status.selectionStyle) : null;
      void call("report_selection_style")({ source, style });
    }
    if (status.transforming !== sent.transforming) {
      sent.transforming = status.transforming;
      void call("report_transforming")({ on: status.transforming });
    }
    if (status.editingText !== sent.editing) {
      sent.editing = status.editingText;
      void call("set_overlay_text_editing")({ on: status.editingText });
    }
  };
  return () => {
    if (queued) return;
    queued = true;
    queueMicrotask(flush);
  };
}
