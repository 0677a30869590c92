// The panel's strip of cards, when there are more than it shows: how many lie beyond each end, and where a capture
// that has just come went. A new capture that lands out of sight is scrolled to, unless the pointer is on the panel,
// whose cards would then move under it: they stay where they were, and the end that the new one lies beyond says so,
// until the pointer leaves. What an end says stands beside the strip, never over a card.

import type { RefObject } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";

/** How long a new card stands out. */
const FRESH_MS = 4000;
/** Longer than the engine's smooth scroll takes. */
const GLIDE_MS = 600;

export interface Beyond {
  /** The cards that lie wholly or partly beyond the start of the strip, and beyond its end. */
  before: number;
  after: number;
  /** Which end a new card that is out of sight lies beyond. */
  fresh: "before" | "after" | null;
}

type Box = { start: number; end: number };

/** Which cards lie beyond each end of a strip of this extent: a pure rule over the boxes along its axis. */
export function beyond(strip: Box, cards: Box[]): { before: number; after: number } {
  return {
    before: cards.filter((card) => card.start < strip.start - 1).length,
    after: cards.filter((card) => card.end > strip.end + 1).length,
  };
}

function along(rect: DOMRect, vertical: boolean): Box {
  return vertical ? { start: rect.top, end: rect.bottom } : { start: rect.left, end: rect.right };
}

function cardOf(strip: HTMLElement, id: string): HTMLElement | null {
  return strip.querySelector<HTMLElement>(`.hud-capture[data-id="${CSS.escape(id)}"]`);
}

type Anchor = { id: string; offset: number };

/** Where one card lies, if it is out of sight. */
function sideOf(strip: HTMLElement, id: string, vertical: boolean): "before" | "after" | null {
  const card = cardOf(strip, id);
  if (!card) return null;
  const { before, after } = beyond(along(strip.getBoundingClientRect(), vertical), [
    along(card.getBoundingClientRect(), vertical),
  ]);
  return before ? "before" : after ? "after" : null;
}

/** How many cards lie beyond each end, and the first card in sight with how far it is from the strip's start. */
function survey(
  strip: HTMLElement,
  vertical: boolean,
): { counts: { before: number; after: number }; anchor: Anchor | null } {
  const box = along(strip.getBoundingClientRect(), vertical);
  const elements = [...strip.querySelectorAll<HTMLElement>(".hud-capture")];
  const cards = elements.map((card) => along(card.getBoundingClientRect(), vertical));
  const first = cards.findIndex((card) => card.end > box.start);
  const anchor = first < 0 ? null : { id: elements[first]!.dataset.id!, offset: cards[first]!.start - box.start };
  return { counts: beyond(box, cards), anchor };
}

/** Scrolls back the room that new cards took before the anchor, so that the cards in sight stay where they were. */
function holdStill(strip: HTMLElement, anchor: Anchor, vertical: boolean) {
  const card = cardOf(strip, anchor.id);
  if (!card) return;
  const now =
    along(card.getBoundingClientRect(), vertical).start - along(strip.getBoundingClientRect(), vertical).start;
  if (vertical) strip.scrollTop += now - anchor.offset;
  else strip.scrollLeft += now - anchor.offset;
}

export interface Strip {
  ref: RefObject<HTMLOListElement | null>;
  beyond: Beyond;
  /** The cards that have just come. */
  fresh: ReadonlySet<string>;
  /** Scrolls by most of a strip's length toward that end, or to the new card that lies there. */
  scroll(toward: "before" | "after"): void;
  measure(): void;
  /** The pointer left the panel: a new card that waited out of sight is shown now. */
  left(): void;
}

/**
 * The captures that have just come, each standing out for a moment; `arrived` hears of them once they are laid out.
 * `listed` is null until the panel has its first listing, none of whose captures is new.
 */
function useFresh(
  listed: string[] | null,
  pointed: RefObject<boolean>,
  arrived: (added: string[]) => void,
): [ReadonlySet<string>, (fresh: ReadonlySet<string>) => void] {
  const known = useRef<Set<string> | null>(null);
  const [fresh, setFresh] = useState<ReadonlySet<string>>(new Set());
  useLayoutEffect(() => {
    if (!listed) return;
    const before = known.current;
    known.current = new Set(listed);
    if (!before) return;
    const added = listed.filter((id) => !before.has(id));
    if (added.length === 0) return;
    setFresh((now) => new Set([...now, ...added]));
    arrived(added);
  }, [listed?.join(" ")]);
  // It stands out while the pointer is on the panel, and for a moment after.
  useEffect(() => {
    if (fresh.size === 0) return;
    const faded = setTimeout(() => !pointed.current && setFresh(new Set()), FRESH_MS);
    return () => clearTimeout(faded);
  }, [fresh]);
  return [fresh, setFresh];
}

/** `listed` is null until the panel has its first listing. */
export function useStrip(
  listed: string[] | null,
  vertical: boolean,
  pointed: RefObject<boolean>,
  shown: boolean,
): Strip {
  const ids = listed ?? [];
  const ref = useRef<HTMLOListElement>(null);
  const [state, setState] = useState<Beyond>({ before: 0, after: 0, fresh: null });

  const outOfSight = (id: string) => (ref.current ? sideOf(ref.current, id, vertical) : null);
  // The first card in sight: what stays put when cards come before it.
  const anchor = useRef<Anchor | null>(null);
  const measure = () => {
    const strip = ref.current;
    if (!strip) return setState((now) => (now.before || now.after ? { before: 0, after: 0, fresh: null } : now));
    const { counts, anchor: first } = survey(strip, vertical);
    anchor.current = first;
    const away = [...fresh].map(outOfSight).find(Boolean) ?? null;
    setState((now) =>
      now.before === counts.before && now.after === counts.after && now.fresh === away
        ? now
        : { ...counts, fresh: away },
    );
  };
  // Until when the strip glides on a scroll of its own, which a scroll set meanwhile would cut short.
  const glidingUntil = useRef(0);
  const glide = () => (glidingUntil.current = performance.now() + GLIDE_MS);
  const reveal = (id: string) => {
    glide();
    ref.current && cardOf(ref.current, id)?.scrollIntoView({ block: "nearest", inline: "nearest", behavior: "smooth" });
  };

  const [fresh, setFresh] = useFresh(listed, pointed, (added) => {
    if (!pointed.current) {
      if (outOfSight(added[0]!)) reveal(added[0]!);
    } else if (ref.current && anchor.current) {
      holdStill(ref.current, anchor.current, vertical);
    }
  });

  useLayoutEffect(measure, [ids.join(" "), vertical, shown, fresh]);
  // The word at the start takes its room from the strip, and gives it back: the cards stay where they were.
  const start = useRef<{ vertical: boolean; at: number } | null>(null);
  useLayoutEffect(() => {
    const strip = ref.current;
    const was = start.current;
    start.current = strip && { vertical, at: vertical ? strip.offsetTop : strip.offsetLeft };
    if (!strip || !was || was.vertical !== vertical || performance.now() < glidingUntil.current) return;
    const moved = start.current!.at - was.at;
    if (moved) strip.scrollBy(vertical ? { top: moved } : { left: moved });
  });
  const latest = useRef(measure);
  latest.current = measure;
  useEffect(() => {
    const strip = ref.current;
    if (!strip) return;
    const observer = new ResizeObserver(() => latest.current());
    observer.observe(strip);
    return () => observer.disconnect();
  }, [shown]);

  const scroll = (toward: "before" | "after") => {
    const strip = ref.current;
    if (!strip) return;
    const waiting = [...fresh].find((id) => outOfSight(id) === toward);
    if (waiting) return reveal(waiting);
    const step = Math.max((vertical ? strip.clientHeight : strip.clientWidth) - 60, 60);
    const by = toward === "before" ? -step : step;
    glide();
    strip.scrollBy(vertical ? { top: by, behavior: "smooth" } : { left: by, behavior: "smooth" });
  };

  const left = () => {
    const waiting = [...fresh].find((id) => outOfSight(id));
    if (waiting) reveal(waiting);
    // Its moment begins again, now that it can be seen.
    if (fresh.size > 0) setFresh(new Set(fresh));
  };

  return { ref, beyond: state, fresh, scroll, measure, left };
}

/** The word at one end of the strip that there is more beyond it, or that a new capture went there. */
export function BeyondButton({ strip, end, vertical }: { strip: Strip; end: "before" | "after"; vertical: boolean }) {
  const count = strip.beyond[end];
  if (count === 0) return null;
  const isNew = strip.beyond.fresh === end;
  const arrow = vertical ? (end === "before" ? "▴" : "▾") : end === "before" ? "‹" : "›";
  const text = isNew ? "New" : `${count} more`;
  return (
    <button
      class={`hud-beyond ${end} ${isNew ? "fresh" : ""}`}
      title={isNew ? "Show the new capture" : `${count} more ${count === 1 ? "capture" : "captures"} this way`}
      onClick={() => strip.scroll(end)}
    >
      {end === "before" ? `${arrow} ${text}` : `${text} ${arrow}`}
    </button>
  );
}
