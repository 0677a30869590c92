import type { InputMessage } from "../protocol/messages";

/** A position in CSS pixels from the picture's top left corner. */
export interface Point {
  x: number;
  y: number;
}

/** The part of a pointer event that matters here. */
export interface Contact extends Point {
  phase: "down" | "move" | "up" | "cancel";
  id: number;
  pointerType: string;
  buttons: number;
  timeMs: number;
  pressure?: number;
  tiltX?: number;
  tiltY?: number;
}

const TAP_SLOP = 8;
const DOUBLE_TAP_SLOP = 24;
const DOUBLE_TAP_MS = 400;
export const LONG_PRESS_MS = 500;
/** The hand stays on the glass between strokes. */
const PALM_GRACE_MS = 300;
const TWO_FINGER_SLOP = 16;
/** The host turns a scroll of 1 into 30 wheel steps, and a zoom of 1 into 20, each of about a tenth. */
const SCROLL_PER_FINGER_PIXEL = 1 / (30 * 40);
const SCROLL_PER_WHEEL_PIXEL = 1 / (30 * 100);
const ZOOM_PER_DOUBLING = Math.LN2 / Math.log(1.1) / 20;
const PRIMARY = 1;
const SECONDARY = 2;
const ERASER = 32;

const distance = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y);
const clamp = (fraction: number) => Math.min(1, Math.max(0, fraction));

type Touching =
  /** One finger, which may yet become a tap, a drag or half of a pair. */
  | { state: "undecided"; start: Contact }
  | { state: "dragging"; last: Contact }
  | { state: "pair" | "scrolling" | "pinching"; center: Point; spread: number }
  /** No gesture is under way, though fingers of the last may remain. */
  | { state: "none" };

/** Turns pens, mice and fingers on the picture into input for the host. */
export class Gestures {
  private fingers = new Map<number, Point>();
  private touching: Touching = { state: "none" };
  private lastTap?: Contact;
  /** The pen or mouse, while one of its buttons is down. */
  private pressed?: Contact;
  private penLiftedMs = -Infinity;

  /** `hold` learns where one finger rests and may yet become a long press, and then that it doesn't. */
  constructor(
    private send: (message: InputMessage) => void,
    private pictureSize: () => { width: number; height: number },
    private hold: (at: Point | undefined) => void = () => {},
  ) {}

  handle(contact: Contact) {
    if (contact.pointerType === "touch") this.touch(contact);
    else this.point(contact);
  }

  /** With `zooming`, it is a trackpad's pinch or a wheel turned with Control. */
  wheel(at: Point, delta: Point, zooming: boolean) {
    if (zooming) this.zoom(at, 2 ** (-Math.max(-15, Math.min(15, delta.y)) / 100));
    else this.scroll(at, delta.x * SCROLL_PER_WHEEL_PIXEL, delta.y * SCROLL_PER_WHEEL_PIXEL);
  }

  /** Lets go of whatever is held. */
  release() {
    if (this.pressed) this.point({ ...this.pressed, phase: "cancel" });
    this.abandonTouch();
  }

  private point(contact: Contact) {
    const { phase, pointerType, pressure, tiltX, tiltY } = contact;
    const buttons = phase === "cancel" ? 0 : (contact.buttons & 7) | (contact.buttons & ERASER ? PRIMARY : 0);
    // A cancelled event has no position of its own.
    const at = phase === "cancel" ? this.pressed : contact;
    if (!at) return;
    const isPen = pointerType === "pen";
    if (isPen && buttons) this.abandonTouch();
    if (isPen && this.pressed && !buttons) this.penLiftedMs = contact.timeMs;
    this.pressed = buttons ? contact : undefined;
    const type = `pointer-${phase === "cancel" ? "up" : phase}` as const;
    this.send({ type, ...this.fractions(at), buttons, pointerType, ...(isPen && { pressure, tiltX, tiltY }) });
  }

  private touch(contact: Contact) {
    const isPalm = this.pressed?.pointerType === "pen" || contact.timeMs - this.penLiftedMs < PALM_GRACE_MS;
    if (contact.phase === "down" ? isPalm : !this.fingers.has(contact.id)) return;
    this.fingers.set(contact.id, contact);
    if (contact.phase === "down") this.fingerDown(contact);
    else if (contact.phase === "move") this.fingerMoved(contact);
    else this.fingerLifted(contact);
  }

  private fingerDown(contact: Contact) {
    this.endDrag();
    if (this.fingers.size === 1) this.become({ state: "undecided", start: contact });
    else if (this.fingers.size === 2) this.become({ state: "pair", ...this.pair() });
  }

  private fingerMoved(contact: Contact) {
    const { touching } = this;
    if ("spread" in touching) return this.pairMoved(touching);
    if (touching.state === "undecided" && distance(contact, touching.start) > TAP_SLOP) {
      this.mouse("pointer-down", touching.start, PRIMARY);
    } else if (touching.state !== "dragging") {
      return;
    }
    this.become({ state: "dragging", last: contact });
    this.mouse("pointer-move", contact, PRIMARY);
  }

  private fingerLifted(contact: Contact) {
    if (this.touching.state === "undecided" && contact.phase === "up") this.tap(this.touching.start, contact.timeMs);
    this.endDrag();
    this.fingers.delete(contact.id);
  }

  /** A long press is a right click. A second tap lands exactly on the first, or no double click would be seen. */
  private tap(start: Contact, liftedMs: number) {
    const first = this.lastTap;
    const isSecond = first && start.timeMs - first.timeMs < DOUBLE_TAP_MS && distance(start, first) < DOUBLE_TAP_SLOP;
    this.lastTap = { ...(isSecond ? first : start), timeMs: liftedMs };
    this.mouse("pointer-down", this.lastTap, liftedMs - start.timeMs < LONG_PRESS_MS ? PRIMARY : SECONDARY);
    this.mouse("pointer-up", this.lastTap, 0);
  }

  private pairMoved(before: Extract<Touching, { spread: number }>) {
    const { center, spread } = this.pair();
    let { state } = before;
    if (state === "pair") {
      // Fingers report one at a time, so a pair that slides also seems to stretch a little: scrolling gets the doubt.
      if (distance(center, before.center) > TWO_FINGER_SLOP) state = "scrolling";
      if (Math.abs(spread - before.spread) > 2 * TWO_FINGER_SLOP) state = "pinching";
      if (state === "pair") return;
    }
    this.become({ state, center, spread });
    if (state === "pinching") return this.zoom(center, spread / before.spread);
    const { x, y } = before.center;
    this.scroll(center, (x - center.x) * SCROLL_PER_FINGER_PIXEL, (y - center.y) * SCROLL_PER_FINGER_PIXEL);
  }

  private pair() {
    const [a, b] = [...this.fingers.values()] as [Point, Point];
    return { center: { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 }, spread: Math.max(1, distance(a, b)) };
  }

  private endDrag() {
    if (this.touching.state === "dragging") this.mouse("pointer-up", this.touching.last, 0);
    this.become({ state: "none" });
  }

  private become(touching: Touching) {
    const wasHeld = this.touching.state === "undecided";
    this.touching = touching;
    if (touching.state === "undecided") this.hold(touching.start);
    else if (wasHeld) this.hold(undefined);
  }

  private abandonTouch() {
    this.endDrag();
    this.fingers.clear();
  }

  private mouse(type: "pointer-down" | "pointer-move" | "pointer-up", at: Point, buttons: number) {
    this.send({ type, ...this.fractions(at), buttons, pointerType: "touch" });
  }

  private scroll(at: Point, dx: number, dy: number) {
    const { x: cx, y: cy } = this.fractions(at);
    this.send({ type: "scroll", cx, cy, dx, dy });
  }

  private zoom(at: Point, factor: number) {
    const { x: cx, y: cy } = this.fractions(at);
    this.send({ type: "zoom", cx, cy, delta: Math.log2(factor) * ZOOM_PER_DOUBLING });
  }

  private fractions({ x, y }: Point): Point {
    const { width, height } = this.pictureSize();
    return { x: clamp(x / width), y: clamp(y / height) };
  }
}
