import { Component, type RefObject, render } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import "../../shared/theme.css";
import { command, event, instruction, windowLabel } from "../host/bridge";
import type { CaptureItem } from "../capture/item";
import "./hud.css";
import { ArchivedCaptures } from "./archived";
import { setHidden } from "./panel";
import { PlacementButton, PlacementMenu } from "./placement";
import { usePanel } from "./use-panel";
import { Thumb } from "./thumb";
import { BeyondButton, useStrip } from "./strip";
import { clock, facts } from "../ui/text";

interface Capture {
  id: string;
  fileName: string;
  path: string;
  title: string;
  suggestedTitle?: string;
  createdAt: string;
  mediaType: "image" | "video";
  /** Left out when unknown. */
  durationSecs?: number;
  status: "ready" | "processing" | "failed";
  revision: number;
}

interface CapturesState {
  drawingPresent: boolean;
  drawingEnabled: boolean;
  captures: Capture[];
  watcher: string | null;
}

const getState = command<void, CapturesState>("captures_get_state");
const onState = event<CapturesState>("captures:state");
const onOpen = instruction<string>("captures:open");
/** A capture to show, or to open for editing at once. */
const onCapture = instruction<{ captureId: string; region: unknown; edit: boolean }>("captures:capture");
const dragFiles = command<{ paths: string[]; preview: { path?: string; scale?: number } | null }, null>(
  "hud_drag_files",
);
/** The capture window is writing a capture: its label stands in the capture's line until an empty one comes. */
const onWriting = event<{ captureId: string; label: string | null }>("captures:writing");
const onDragResult = event<{ result: "dropped" | "cancel"; x: number; y: number }>("hud:drag-result");
const takePendingLink = command<void, string | null>("deeplink_take_pending");
const openCapture = command<{ item: CaptureItem }, null>("capture_window_open");
const copyCaptures = command<{ captureIds: string[] }, Capture[]>("captures_copy");
const downloadCapture = command<{ captureId: string }, string>("captures_download_capture");
const uploadCapture = command<{ captureId: string }, string>("captures_upload_capture");
const deleteCaptures = command<{ captureIds: string[] }, Capture[]>("captures_delete");
const sendCaptures = command<{ captureIds: string[] }, Capture[]>("captures_send");
const archiveCaptures = command<{ captureIds: string[] }, Capture[]>("captures_archive");
/** The panel takes the keyboard only while this asks for it; given back, it goes to the window that had it. */
const takeKeys = command<{ on: boolean }, null>("hud_take_keys");

const ICONS: Record<string, preact.JSX.Element> = {
  copy: (
    <>
      <rect x="5" y="5" width="8.5" height="8.5" rx="1.5" />
      <path d="M3 10.5V4a1.5 1.5 0 0 1 1.5-1.5H10" />
    </>
  ),
  save: <path d="M8 2.5v8M4.5 7 8 10.5 11.5 7M3 13.5h10" />,
  share: <path d="M8 10V2.5M4.8 5.5 8 2.5l3.2 3M3.5 9v3.5a1 1 0 0 0 1 1h7a1 1 0 0 0 1-1V9" />,
  delete: <path d="M3 4.5h10M6.5 4.5V3h3v1.5M4.5 4.5l.7 8.2a1 1 0 0 0 1 .8h3.6a1 1 0 0 0 1-.8l.7-8.2" />,
  send: <path d="M2.5 8 13.5 2.5 10 13.5 7.5 9 2.5 8ZM7.5 9l6-6.5" />,
  archive: <path d="M2.5 3.5h11v3h-11zM3.5 6.5v6h9v-6M6.5 9h3" />,
};

/** One of the pictures above, drawn in the current colour. */
function Glyph({ name }: { name: string }) {
  return (
    <svg
      viewBox="0 0 16 16"
      width="14"
      height="14"
      fill="none"
      stroke="currentColor"
      stroke-width="1.5"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
    >
      {ICONS[name]}
    </svg>
  );
}

/** What each capture offers besides opening it; the panel says how it went. */
interface Action {
  name: string;
  /** What it does, the archiving that comes with some of them included. */
  hint: string;
  icon: string;
  run: (id: string) => Promise<unknown>;
  done: string;
}

const ACTIONS: Action[] = [
  {
    name: "Copy",
    hint: "Copy to the clipboard, then archive",
    icon: "copy",
    run: (id) => copyCaptures({ captureIds: [id] }),
    done: "Copied",
  },
  {
    name: "Save to Downloads",
    hint: "Save to Downloads and show it there",
    icon: "save",
    run: (id) => downloadCapture({ captureId: id }),
    done: "Saved to Downloads",
  },
  {
    name: "Share a link",
    hint: "Upload it and copy its link",
    icon: "share",
    run: (id) => uploadCapture({ captureId: id }),
    done: "Link copied",
  },
  {
    name: "Archive",
    hint: "Archive: out of the panel, kept in its archive",
    icon: "archive",
    run: (id) => archiveCaptures({ captureIds: [id] }),
    done: "Archived",
  },
  {
    name: "Delete",
    hint: "Delete it for good",
    icon: "delete",
    run: (id) => deleteCaptures({ captureIds: [id] }),
    done: "Deleted",
  },
];

/** With an agent watching, a capture can also be handed to it. */
function actionsFor(watcher: string | null): Action[] {
  if (!watcher) return ACTIONS;
  const send: Action = {
    name: `Send to ${watcher}`,
    hint: `Send to ${watcher}, then archive`,
    icon: "send",
    run: (id) => sendCaptures({ captureIds: [id] }),
    done: `Sent to ${watcher}`,
  };
  return [ACTIONS[0]!, send, ...ACTIONS.slice(1)];
}

/** A capture's file, as the pages may load it. */
function mediaUrl(capture: Capture): string {
  const path = [capture.id, capture.fileName].map(encodeURIComponent).join("/");
  return `velnor-media://files/${path}?v=${capture.revision}`;
}

function itemOf(capture: Capture): CaptureItem {
  return {
    kind: capture.mediaType,
    src: mediaUrl(capture),
    title: capture.title,
    placeholder: capture.suggestedTitle?.trim() || capture.fileName,
    captureId: capture.id,
  };
}

const label = windowLabel() || "hud";

function titleOf(capture: Capture): string {
  return capture.title.trim() || capture.suggestedTitle?.trim() || capture.fileName;
}

function timeOf(capture: Capture): string {
  const date = new Date(capture.createdAt);
  if (Number.isNaN(date.getTime())) return "";
  return date.toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });
}

/** The wheel of most mice turns only up and down: over a strip that runs sideways, it scrolls the strip sideways. */
function scrollSideways(wheel: WheelEvent) {
  const strip = wheel.currentTarget as HTMLElement;
  if (Math.abs(wheel.deltaY) <= Math.abs(wheel.deltaX) || strip.scrollWidth <= strip.clientWidth) return;
  strip.scrollLeft += wheel.deltaMode === WheelEvent.DOM_DELTA_PIXEL ? wheel.deltaY : wheel.deltaY * 40;
  wheel.preventDefault();
}

/** How far the pointer moves, pressed on a capture, before the capture's file is dragged out. */
const DRAG_START = 6;

interface RowHandlers {
  press(down: PointerEvent, capture: Capture): void;
  open(capture: Capture): void;
  toggleMenu(capture: Capture): void;
  act(capture: Capture, action: Action): void;
}

interface RowProps {
  capture: Capture;
  opened: boolean;
  dragging: boolean;
  menuOpen: boolean;
  /** Just come: it stands out for a moment. */
  fresh: boolean;
  /** The label of the capture window that is writing the capture. */
  writing: string | undefined;
  watcher: string | null;
  handlers: RefObject<RowHandlers>;
}

/** What a row shows of its capture; the records hold more, such as objects that are new in every state. */
const SHOWN: (keyof Capture)[] = [
  "id",
  "fileName",
  "path",
  "title",
  "suggestedTitle",
  "createdAt",
  "mediaType",
  "durationSecs",
  "status",
  "revision",
];

const sameCapture = (a: Capture, b: Capture) => SHOWN.every((key) => a[key] === b[key]);

/**
 * One capture of the panel's list. Each state that the host sends is the whole library anew, so a row renders again
 * only when what it shows changed.
 */
class CaptureRow extends Component<RowProps> {
  override shouldComponentUpdate(next: RowProps): boolean {
    const now = this.props;
    return (
      now.opened !== next.opened ||
      now.dragging !== next.dragging ||
      now.menuOpen !== next.menuOpen ||
      now.fresh !== next.fresh ||
      now.writing !== next.writing ||
      now.watcher !== next.watcher ||
      !sameCapture(now.capture, next.capture)
    );
  }

  override render({ capture, opened, dragging, menuOpen, fresh, writing, watcher, handlers }: RowProps) {
    const marks = [opened && "opened", dragging && "dragging", menuOpen && "acting", fresh && "fresh"];
    return (
      <li
        class={["hud-capture", capture.status, ...marks].filter(Boolean).join(" ")}
        title={titleOf(capture)}
        data-id={capture.id}
        onPointerDown={(down) => handlers.current!.press(down, capture)}
        onClick={() => handlers.current!.open(capture)}
      >
        {capture.mediaType === "image" && capture.status === "ready" ? (
          <Thumb src={mediaUrl(capture)} />
        ) : (
          <span class={`hud-kind ${capture.mediaType}`}>{capture.mediaType === "video" ? "▶" : "▣"}</span>
        )}
        <span class="hud-name">{titleOf(capture)}</span>
        <span class="hud-meta">
          {writing
            ? writing
            : capture.status === "ready"
              ? facts(timeOf(capture), capture.durationSecs !== undefined && clock(capture.durationSecs))
              : capture.status === "processing"
                ? "Processing…"
                : "Export failed"}
        </span>
        {capture.status === "ready" && (
          <button
            class="hud-more"
            title={menuOpen ? "Close" : "Copy, save, share, archive or delete"}
            aria-label="Actions"
            aria-expanded={menuOpen}
            onClick={(click) => {
              click.stopPropagation();
              handlers.current!.toggleMenu(capture);
            }}
          >
            ⋯
          </button>
        )}
        {menuOpen && (
          <span class="hud-actions" role="menu">
            {actionsFor(watcher).map((action) => (
              <button
                key={action.name}
                class="hud-action"
                role="menuitem"
                title={action.hint}
                aria-label={action.name}
                onClick={(click) => {
                  click.stopPropagation();
                  handlers.current!.act(capture, action);
                }}
              >
                <Glyph name={action.icon} />
              </button>
            ))}
          </span>
        )}
      </li>
    );
  }
}

function Hud() {
  const [state, setState] = useState<CapturesState | null>(null);
  const [opened, setOpened] = useState<string | null>(null);
  const [dragging, setDragging] = useState<string | null>(null);
  // A notice shows beside the panel, on the side away from its edge, and takes no room on it: the panel sits on an
  // edge, and room given to a notice or taken back would move every control under the pointer.
  const [notice, setNotice] = useState<{ text: string; failed: boolean } | null>(null);
  const pointed = useRef(false);
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const [writing, setWriting] = useState<Record<string, string>>({});
  // When the last drag of a file ended: the click that ends a drag opens nothing, and no drag has ended at first.
  const dragged = useRef(-Infinity);
  const [placing, setPlacing] = useState(false);
  const [archived, setArchived] = useState(false);
  const { ref, layout, edge, size, place, display, store, startMove } = usePanel(label, "bottom", (pointer, box) => ({
    x: pointer.x - box.width / 2,
    y: pointer.y - 14,
  }));
  // A success says so for a moment; a failure stays until it is clicked away.
  useEffect(() => {
    if (!notice || notice.failed) return;
    const shown = setTimeout(() => setNotice(null), 4000);
    return () => clearTimeout(shown);
  }, [notice]);

  const latest = useRef(state);
  latest.current = state;
  const edit = (id: string) => {
    const capture = latest.current?.captures.find((each) => each.id === id);
    if (capture?.status !== "ready") return;
    setMenuFor(null);
    openCapture({ item: itemOf(capture) }).catch(() => undefined);
  };

  // A capture's actions close on Escape, on a press anywhere but on their card, and when the panel loses the keyboard
  // to another window, as a click beside the panel gives it.
  useEffect(() => {
    if (menuFor === null) return;
    const close = () => setMenuFor(null);
    const key = (event: KeyboardEvent) => event.key === "Escape" && close();
    const press = (event: PointerEvent) => {
      if (!(event.target instanceof Element && event.target.closest(".hud-capture.acting"))) close();
    };
    window.addEventListener("keydown", key);
    window.addEventListener("pointerdown", press, true);
    window.addEventListener("blur", close);
    takeKeys({ on: true }).catch(() => undefined);
    return () => {
      takeKeys({ on: false }).catch(() => undefined);
      window.removeEventListener("keydown", key);
      window.removeEventListener("pointerdown", press, true);
      window.removeEventListener("blur", close);
    };
  }, [menuFor]);

  useEffect(() => {
    getState(undefined)
      .then(setState)
      .catch(() => undefined);
    takePendingLink(undefined)
      .then((id) => id !== null && setOpened(id))
      .catch(() => undefined);
    const unlisten = [
      onState(setState),
      onOpen((id) => setOpened(id)),
      onCapture(({ captureId, edit: editing }) => {
        setOpened(captureId);
        // The library may not have reached the panel yet.
        if (editing)
          void getState(undefined).then((fresh) => (setState(fresh), (latest.current = fresh), edit(captureId)));
      }),
      onWriting(({ captureId, label }) =>
        setWriting(({ [captureId]: _, ...others }) => (label ? { ...others, [captureId]: label } : others)),
      ),
      onDragResult(({ result }) => {
        setDragging(null);
        dragged.current = performance.now();
        if (result === "dropped") setNotice({ text: "Dropped", failed: false });
      }),
    ];
    // A drag that could not begin, because the button was let go first, ends with no word from the host.
    const released = (event: PointerEvent) => event.buttons === 0 && setDragging(null);
    window.addEventListener("pointermove", released);
    return () => {
      unlisten.forEach((stop) => stop());
      window.removeEventListener("pointermove", released);
    };
  }, []);

  /** Pressed on a capture: a move past a few pixels drags its file out of the panel. */
  const pressCapture = (down: PointerEvent, capture: Capture) => {
    if (down.button !== 0 || capture.status !== "ready") return;
    const start = { x: down.clientX, y: down.clientY };
    const stop = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", stop);
    };
    const move = (event: PointerEvent) => {
      if (Math.hypot(event.clientX - start.x, event.clientY - start.y) < DRAG_START) return;
      stop();
      setMenuFor(null);
      setDragging(capture.id);
      const preview = capture.mediaType === "image" ? { path: capture.path, scale: devicePixelRatio || 1 } : null;
      dragFiles({ paths: [capture.path], preview }).catch((error: unknown) => {
        setDragging(null);
        setNotice({ text: String(error), failed: true });
      });
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", stop);
  };

  // The rows call the handlers of the latest render, so that a row whose capture is unchanged need not render again.
  const handlers = useRef<RowHandlers>(null!);
  handlers.current = {
    press: pressCapture,
    open: (capture) => {
      if (menuFor === capture.id) return setMenuFor(null);
      if (performance.now() - dragged.current < 400) return;
      edit(capture.id);
    },
    toggleMenu: (capture) => setMenuFor(menuFor === capture.id ? null : capture.id),
    act: (capture, { run, done }) => {
      setMenuFor(null);
      run(capture.id).then(
        () => setNotice({ text: done, failed: false }),
        (error: unknown) => setNotice({ text: String(error), failed: true }),
      );
    },
  };

  const vertical = edge === "left" || edge === "right";
  const captures = state?.captures ?? [];
  const strip = useStrip(state && captures.map(({ id }) => id), vertical, pointed, !layout.collapsed);
  return (
    <div
      ref={ref}
      class={`hud-panel ${vertical ? "vertical" : ""} ${layout.collapsed ? "collapsed" : ""}`}
      style={{ left: `${place.x}px`, top: `${place.y}px`, visibility: size.width > 0 ? "visible" : "hidden" }}
      data-display={display ?? ""}
      onPointerEnter={() => (pointed.current = true)}
      onPointerLeave={() => {
        pointed.current = false;
        strip.left();
      }}
    >
      <header class="hud-bar">
        <span class={`hud-grip ${layout.locked ? "locked" : ""}`} onPointerDown={startMove} title="Move" />
        <span class="hud-title">Captures</span>
        <span class="hud-count">{captures.length}</span>
        {state?.drawingPresent && <span class="hud-chip">Drawing on screen</span>}
        {state?.watcher && <span class="hud-chip watcher">Watched by {state.watcher}</span>}
        <span class="hud-spacer" />
        <button
          class="hud-icon"
          title={layout.locked ? "Unlock position" : "Lock position"}
          onClick={() => store({ ...layout, locked: !layout.locked })}
        >
          <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
            <rect x="3" y="7" width="10" height="7" rx="1.5" fill="currentColor" />
            <path
              d={layout.locked ? "M5 7V5a3 3 0 0 1 6 0v2" : "M5 7V5a3 3 0 0 1 5.8-1"}
              fill="none"
              stroke="currentColor"
              stroke-width="1.6"
            />
          </svg>
        </button>
        <button
          class={`hud-icon ${archived ? "on" : ""}`}
          title="Archived captures"
          aria-label="Archived captures"
          aria-pressed={archived}
          onClick={() => setArchived(!archived)}
        >
          <Glyph name="archive" />
        </button>
        <PlacementButton open={placing} onToggle={() => setPlacing(!placing)} />
        <button
          class="hud-icon"
          title={layout.collapsed ? "Expand" : "Collapse"}
          onClick={() => store({ ...layout, collapsed: !layout.collapsed })}
        >
          {layout.collapsed ? "▴" : "▾"}
        </button>
        <button class="hud-icon" title="Hide" onClick={() => void setHidden({ label, hidden: true })}>
          ✕
        </button>
      </header>
      {placing && <PlacementMenu display={display} />}
      {!layout.collapsed && (
        <div class="hud-strip-box">
          <BeyondButton strip={strip} end="before" vertical={vertical} />
          <ol
            class="hud-strip"
            ref={strip.ref}
            onWheel={vertical ? undefined : scrollSideways}
            onScroll={() => strip.measure()}
          >
            {captures.length === 0 && <li class="hud-empty">No captures yet</li>}
            {captures.map((capture) => (
              <CaptureRow
                key={capture.id}
                capture={capture}
                opened={opened === capture.id}
                dragging={dragging === capture.id}
                menuOpen={menuFor === capture.id}
                fresh={strip.fresh.has(capture.id)}
                writing={writing[capture.id]}
                watcher={state?.watcher ?? null}
                handlers={handlers}
              />
            ))}
          </ol>
          <BeyondButton strip={strip} end="after" vertical={vertical} />
        </div>
      )}
      {archived && !layout.collapsed && (
        <ArchivedCaptures live={state?.captures} onNotice={(text, failed) => setNotice({ text, failed })} />
      )}
      {notice && (
        <p
          class={`hud-notice hud-toast ${edge === "bottom" ? "above" : "below"} ${notice.failed ? "failed" : ""}`}
          role="status"
          title={notice.text}
          onClick={() => setNotice(null)}
        >
          {notice.text}
        </p>
      )}
    </div>
  );
}

render(<Hud />, document.body);
