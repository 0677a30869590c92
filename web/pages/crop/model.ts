// The crop page's state for one opening, and what each choice sends to the host. Rendering is elsewhere.

import { windowLabel } from "../host/bridge";
import { boxRect, textFromBoxes, type TextBox } from "./boxtext";
import { detect, EMPTY_FIELD, type Field } from "./field";
import { intersects, regionList, scrollArea, spanning, WHOLE, type Rect, type Region } from "./geometry";
import * as host from "./host";
import {
  actionFor,
  readScrollMethod,
  scrollRequest,
  type Action,
  type CodeOrigin,
  type Mode,
  type Press,
  type ScrollMethod,
  type Then,
} from "./keys";
import {
  afterClick,
  asSelection,
  dragRect,
  guides,
  isClick,
  pull,
  tagSelection,
  type Grip,
  type Guides,
  type Selection,
} from "./selection";
import { filenameFor, langFor, renderSheet, type CodeSource } from "../../shared/code-sheet";

export const AREAS_KEY = "velnor.crop.areas";
export const SCROLL_METHOD_KEY = "velnor.crop.scrollMethod";

/** A drag in progress, in fractions of the window. */
export type Drag =
  | { kind: "select"; from: [number, number]; to: [number, number]; px: [number, number]; pxTo: [number, number] }
  | { kind: "grip"; grip: Grip; start: Rect; from: [number, number]; px: [number, number] }
  | {
      kind: "tags";
      picked: Region[];
      from: [number, number];
      px: [number, number];
      /** Where the pointer is while it is off the tags, having crossed none but the first. */
      off: { at: [number, number]; px: [number, number] } | null;
    }
  | {
      kind: "pick";
      from: [number, number];
      to: [number, number];
      px: [number, number];
      pxTo: [number, number];
      add: boolean;
    };

export interface Timings {
  /** How long the backdrop's decoding and the region detection took, in milliseconds. */
  decode?: number;
  detect?: number;
}

declare global {
  interface Window {
    /** For the benchmark: what the last opening spent where. */
    cropTimings?: Timings;
  }
}

const storage = {
  get: (key: string) => {
    try {
      return localStorage.getItem(key);
    } catch {
      return null;
    }
  },
  set: (key: string, value: string) => {
    try {
      localStorage.setItem(key, value);
    } catch {
      // Kept for this opening only.
    }
  },
};

const quietly = (promise: Promise<unknown>) => void promise.catch(() => undefined);

export class CropModel {
  readonly source = windowLabel().slice("crop:".length);

  opening = 0;
  visible = false;
  info: host.CropInfo | null = null;
  pushed: Region[] = [];
  detected: Region[] = [];
  field: Field = EMPTY_FIELD;
  uiBoxes: TextBox[] = [];
  textBoxes: TextBox[] = [];
  picked = new Set<string>();
  drag: Drag | null = null;
  /** The guides that caught the sides being moved, to be drawn. */
  caught: { xs: number[]; ys: number[] } = { xs: [], ys: [] };
  private pulled: Rect | null = null;
  selection: Selection | null = null;
  last: Rect | null = null;
  mode: Mode = "act";
  origin: CodeOrigin = "selection";
  typed = "";
  alt = false;
  tagsShown = storage.get(AREAS_KEY) !== "off";
  scrollMethod: ScrollMethod = readScrollMethod(storage.get(SCROLL_METHOD_KEY));
  options: host.RecordOptions | null = null;
  inField = false;
  private readAsked = false;
  private finishing = false;
  private ready = false;
  private guideCache: Guides | null = null;
  private listeners = new Set<() => void>();

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private changed() {
    this.guideCache = null;
    for (const listener of this.listeners) listener();
  }

  get regions(): Region[] {
    return regionList(this.info?.regions ?? [], this.pushed, this.detected);
  }

  get guides(): Guides {
    this.guideCache ??= guides(this.field, this.regions);
    return this.guideCache;
  }

  get picking(): boolean {
    return this.mode === "code" && (this.origin === "text" || this.origin === "elements");
  }

  get boxes(): TextBox[] {
    return this.origin === "text" ? this.textBoxes : this.origin === "elements" ? this.uiBoxes : [];
  }

  get tagsVisible(): boolean {
    const dragging = this.drag !== null && this.drag.kind !== "tags";
    return this.tagsShown && !dragging && !this.picking && this.regions.length > 0;
  }

  /** A new opening: everything of the last one goes. */
  apply(info: host.CropInfo): number {
    const opening = ++this.opening;
    this.info = { ...info, regions: Array.isArray(info.regions) ? info.regions : [] };
    this.visible = true;
    this.pushed = [];
    this.detected = [];
    this.field = EMPTY_FIELD;
    this.uiBoxes = [];
    this.textBoxes = [];
    this.picked = new Set();
    this.drag = null;
    this.caught = { xs: [], ys: [] };
    this.selection = null;
    this.last = null;
    this.mode = "act";
    this.origin = "selection";
    this.typed = "";
    this.options = null;
    this.readAsked = false;
    this.finishing = false;
    this.ready = false;
    this.tagsShown = storage.get(AREAS_KEY) !== "off";
    this.scrollMethod = readScrollMethod(storage.get(SCROLL_METHOD_KEY));
    window.cropTimings = {};
    this.changed();
    return opening;
  }

  /** Once an opening's backdrop shows, or can't: the host shows the window, then the regions are looked for. */
  reportReady(opening: number) {
    if (opening !== this.opening || this.ready) return;
    this.ready = true;
    setTimeout(() => {
      if (opening !== this.opening) return;
      quietly(host.cropReady({ source: this.source }));
      this.findRegions(opening);
    }, 0);
  }

  private findRegions(opening: number) {
    const raster = this.info?.raster;
    if (!raster) return;
    const started = performance.now();
    const found = detect(raster, this.info?.regions ?? []);
    if (opening !== this.opening) return;
    window.cropTimings = { ...window.cropTimings, detect: performance.now() - started };
    if (found.summary) console.info(found.summary);
    this.detected = found.regions;
    this.field = found.field;
    this.changed();
  }

  clear() {
    this.opening++;
    this.visible = false;
    window.cropTimings = undefined;
    this.info = null;
    this.pushed = [];
    this.detected = [];
    this.field = EMPTY_FIELD;
    this.uiBoxes = [];
    this.textBoxes = [];
    this.drag = null;
    this.selection = null;
    this.mode = "act";
    this.changed();
  }

  deselect() {
    this.drag = null;
    this.selection = null;
    this.mode = "act";
    this.changed();
  }

  addAreas(regions: Region[]) {
    if (!this.info || !Array.isArray(regions)) return;
    this.pushed = [...this.pushed, ...regions];
    this.changed();
  }

  addBoxes(boxes: TextBox[], recognised: boolean) {
    if (!this.info || !Array.isArray(boxes)) return;
    if (recognised) {
      this.textBoxes = [...this.textBoxes, ...boxes];
    } else {
      this.uiBoxes = [...this.uiBoxes, ...boxes];
    }
    this.changed();
  }

  setAlt(alt: boolean) {
    if (alt === this.alt) return;
    this.alt = alt;
    this.changed();
  }

  setInField(inField: boolean) {
    this.inField = inField;
  }

  /** A new selection; the first one of an opening tells the host, which drops the other displays' ones. */
  select(next: Selection, asked?: Mode) {
    const first = this.selection === null;
    this.selection = next;
    if (next.region) this.last = next.region;
    if (first) {
      quietly(host.cropSelect({ source: this.source }));
      if (asked) {
        this.mode = asked;
      } else if (this.info?.intent === "record") {
        this.mode = "record";
      }
    }
    this.changed();
  }

  // Pointer, in fractions of the window and in its pixels.

  press(at: [number, number], px: [number, number], grip: Grip | null, additive: boolean) {
    if (!this.info || this.finishing) return;
    if (this.picking) {
      this.drag = { kind: "pick", from: at, to: at, px, pxTo: px, add: additive };
    } else if (grip) {
      this.drag = { kind: "grip", grip, start: this.selection?.region ?? WHOLE, from: at, px };
    } else {
      this.drag = { kind: "select", from: at, to: at, px, pxTo: px };
    }
    this.changed();
  }

  pressTag(region: Region, at: [number, number], px: [number, number]) {
    if (!this.info || this.finishing) return;
    this.drag = { kind: "tags", picked: [region], from: at, px, off: null };
    this.changed();
  }

  /** The pointer passed over a tag while tags are being dragged across. */
  crossTag(region: Region) {
    const drag = this.drag;
    if (drag?.kind !== "tags" || (drag.picked.includes(region) && !drag.off)) return;
    this.drag = { ...drag, picked: drag.picked.includes(region) ? drag.picked : [...drag.picked, region], off: null };
    this.changed();
  }

  /**
   * The pointer is off the tags. A drag that began on one tag and crosses no other draws a rectangle from where it
   * began, as a drag anywhere else does, and selects it if let go there: regions' tags cover much of a busy screen.
   */
  leaveTags(at: [number, number], px: [number, number]) {
    const drag = this.drag;
    if (drag?.kind !== "tags" || drag.picked.length > 1) return;
    this.drag = { ...drag, off: { at, px } };
    this.changed();
  }

  moveTo(at: [number, number], px: [number, number]) {
    const drag = this.drag;
    if (!drag) return;
    if (drag.kind === "select" || drag.kind === "pick") {
      this.drag = { ...drag, to: at, pxTo: px };
      const snapped = drag.kind === "select" ? dragRect(drag.from, at, this.guides) : null;
      this.caught = snapped ? { xs: snapped.xs, ys: snapped.ys } : { xs: [], ys: [] };
    } else if (drag.kind === "grip") {
      const pulled = pull(drag.start, drag.grip, at[0] - drag.from[0], at[1] - drag.from[1], this.guides);
      this.pulled = pulled.rect;
      this.caught = { xs: pulled.xs, ys: pulled.ys };
    }
    this.changed();
  }

  /** The rectangle that the selection's frame shows now; null for none. */
  get frame(): Rect | null {
    const drag = this.drag;
    if (drag?.kind === "grip") return this.pulled ?? drag.start;
    if (drag?.kind === "select") return this.dragged;
    if (drag?.kind === "tags" && drag.off && !isClick(drag.px, drag.off.px))
      return dragRect(drag.from, drag.off.at, this.guides).rect;
    if (!this.selection) return null;
    return this.selection.region ?? WHOLE;
  }

  /** The rectangle that the drag shows now. */
  get dragged(): Rect | null {
    const drag = this.drag;
    if (!drag) return null;
    if (drag.kind === "select")
      return isClick(drag.px, drag.pxTo) ? null : dragRect(drag.from, drag.to, this.guides).rect;
    if (drag.kind === "pick") return isClick(drag.px, drag.pxTo) ? null : spanning(drag.from, drag.to);
    return null;
  }

  release(at: [number, number], px: [number, number]) {
    const drag = this.drag;
    if (!drag) return;
    this.drag = null;
    this.pulled = null;
    this.caught = { xs: [], ys: [] };
    if (drag.kind === "select") {
      if (isClick(drag.px, px)) {
        this.select(afterClick(this.selection, this.last, this.recent));
      } else {
        this.select(asSelection(dragRect(drag.from, at, this.guides).rect));
      }
    } else if (drag.kind === "grip" && isClick(drag.px, px)) {
      // Pressing on the selection without moving it is a click like any other.
      this.select(afterClick(this.selection, this.last, this.recent));
    } else if (drag.kind === "grip") {
      const rect = pull(drag.start, drag.grip, at[0] - drag.from[0], at[1] - drag.from[1], this.guides).rect;
      this.select(asSelection(rect));
    } else if (drag.kind === "tags" && drag.off && !isClick(drag.px, px)) {
      this.select(asSelection(dragRect(drag.from, at, this.guides).rect));
    } else if (drag.kind === "tags") {
      this.select(tagSelection(drag.picked, scrollArea));
    } else {
      this.pickBoxes(drag, px);
    }
    this.changed();
  }

  cancelDrag() {
    this.drag = null;
    this.caught = { xs: [], ys: [] };
    this.changed();
  }

  private pickBoxes(drag: Extract<Drag, { kind: "pick" }>, px: [number, number]) {
    let chosen: TextBox[];
    if (isClick(drag.px, px)) {
      const [x, y] = drag.from;
      const under = this.boxes.filter((b) => intersects(boxRect(b), { x, y, width: 1e-9, height: 1e-9 }));
      under.sort((a, b) => a.rect[2] * a.rect[3] - b.rect[2] * b.rect[3]);
      chosen = under.slice(0, 1);
    } else {
      const area = spanning(drag.from, drag.to);
      chosen = this.boxes.filter((b) => intersects(boxRect(b), area));
    }
    const next = drag.add ? new Set(this.picked) : new Set<string>();
    for (const b of chosen) next.add(b.id);
    this.picked = next;
  }

  get recent(): Rect | null {
    return this.info?.regions.find((r) => r.kind === "recent") ?? null;
  }

  // Keys and buttons.

  key(press: Press): boolean {
    const action = actionFor(press, {
      mode: this.mode,
      hidden: !this.visible,
      inField: this.inField,
      hasScrollArea: Boolean(this.selection?.scrollArea),
    });
    if (!action) return false;
    this.act(action);
    return true;
  }

  act(action: Action) {
    switch (action.kind) {
      case "cancel":
        return quietly(host.cancelCapture({}));
      case "finish":
        return this.finish(this.selection?.region ?? null, action.then);
      case "screenshot":
        return this.finish(this.selection?.region ?? null, action.edit ? "edit" : undefined);
      case "recent": {
        const recent = this.recent;
        if (recent)
          this.finish(
            { x: recent.x, y: recent.y, width: recent.width, height: recent.height },
            action.edit ? "edit" : undefined,
          );
        return;
      }
      case "enter":
        return this.enter(action.mode);
      case "back":
        this.mode = "act";
        return this.changed();
      case "scroll":
        return this.scroll(action.edit);
      case "record":
        return this.record(action.openPlayer);
      case "code":
        return void this.takeCode();
      case "tag": {
        const region = this.tagsShown ? this.regions[action.number - 1] : undefined;
        if (region) this.select(tagSelection([region], scrollArea));
        return;
      }
      case "method":
        this.scrollMethod = action.method;
        storage.set(SCROLL_METHOD_KEY, action.method);
        return this.changed();
      case "option":
        return void this.toggleOption(action.option);
      case "origin":
        return this.chooseOrigin(action.origin);
    }
  }

  enter(mode: Mode) {
    if ((mode === "scroll" || mode === "record") && !this.selection) this.select({ region: null }, mode);
    this.mode = mode;
    if (mode === "record") void this.loadOptions();
    if (mode === "code" && this.origin === "text") this.askForText();
    this.changed();
  }

  /** The whole-screen button does what a click does. */
  wholeScreen() {
    this.select(afterClick(this.selection, this.last, this.recent));
  }

  toggleTags() {
    this.tagsShown = !this.tagsShown;
    storage.set(AREAS_KEY, this.tagsShown ? "on" : "off");
    this.changed();
  }

  chooseOrigin(origin: CodeOrigin) {
    this.origin = origin;
    if (origin === "text") this.askForText();
    this.changed();
  }

  setTyped(text: string) {
    this.typed = text;
    this.changed();
  }

  private askForText() {
    if (this.readAsked) return;
    this.readAsked = true;
    quietly(host.readText({ source: this.source }));
  }

  /**
   * Sends the one call that ends this opening, unless one is on its way. A call that fails is logged, and the operator
   * may choose again.
   */
  private end(send: () => Promise<unknown>, failed: string) {
    if (this.finishing || !this.info) return;
    this.finishing = true;
    send().catch((error) => {
      console.warn(failed, error);
      this.finishing = false;
    });
  }

  private finish(region: Rect | null, then?: Then, scroll?: host.Finish["scroll"]) {
    const call: host.Finish = { source: this.source, region, ...(scroll ? { scroll } : {}), ...(then ? { then } : {}) };
    this.end(() => host.finishCapture(call), "captures_finish_capture failed");
  }

  private scroll(edit: boolean) {
    if (!this.selection) this.select({ region: null }, "scroll");
    const request = scrollRequest(this.scrollMethod, this.selection?.scrollArea);
    this.finish(this.selection?.region ?? null, edit ? "edit" : undefined, request);
  }

  private record(openPlayer: boolean) {
    if (this.finishing || !this.info) return;
    if (!this.selection) this.select({ region: null }, "record");
    const region = this.selection?.region ?? null;
    this.end(() => host.recordingArm({ source: this.source, region, openPlayer }), "recording_arm failed");
  }

  private async loadOptions() {
    const opening = this.opening;
    const options = await host.recordOptions().catch(() => null);
    if (opening !== this.opening) return;
    this.options = options;
    this.changed();
  }

  /** One toggle at a time: each starts from the options as the one before left them, or a quick second key would undo it. */
  private toggling = Promise.resolve();

  private toggleOption(option: string) {
    this.toggling = this.toggling.then(async () => {
      if (!this.options) await this.loadOptions();
      if (!this.options) return;
      await host.toggleOption(this.options, option).catch((error) => console.warn("recording option failed", error));
      await this.loadOptions();
    });
    return this.toggling;
  }

  /** The text that the code capture would typeset now, with where it came from. */
  codeText(): { text: string; filename: string } {
    switch (this.origin) {
      case "selection": {
        const code = this.info?.code;
        return { text: code?.text ?? "", filename: filenameFor(code?.documentUrl, code?.windowTitle) };
      }
      case "typed":
        return { text: this.typed, filename: "" };
      default:
        return { text: textFromBoxes(this.boxes.filter((b) => this.picked.has(b.id))), filename: "" };
    }
  }

  private async takeCode() {
    if (this.finishing || !this.info) return;
    const opening = this.opening;
    const origin = this.origin;
    let { text, filename } = this.codeText();
    if (origin === "elements") {
      const picked = this.boxes.filter((b) => this.picked.has(b.id));
      const cut = picked.filter((b) => b.truncated);
      if (cut.length) {
        const full = await host.nodeText({ ids: cut.map((b) => b.id) }).catch(() => [] as (string | null)[]);
        const whole = picked.map((b) => {
          const at = cut.indexOf(b);
          const answer = at >= 0 ? full[at] : null;
          return typeof answer === "string" ? { ...b, text: answer } : b;
        });
        text = textFromBoxes(whole);
      }
    }
    if (!text.trim() || opening !== this.opening) return;
    const theme = await host.codeTheme().catch(() => "");
    const code: CodeSource = { text, lang: langFor(filename), theme: theme || "dark", filename, origin };
    const scale = window.devicePixelRatio || 1;
    const sheet = renderSheet(code, scale);
    if (opening !== this.opening) return;
    this.end(() => host.takeCode({ source: this.source, scale, code, sheet }), "code capture failed");
  }
}
