// The crop window's page: its display as it was frozen, with the ink that lay on it, and the choice of what to take
// and how.

import {
  AppWindow,
  ArrowLeft,
  Bookmark,
  Camera,
  Code,
  Globe,
  History,
  Keyboard,
  Maximize,
  Mic,
  ScanText,
  ScrollText,
  SquareDashed,
  Tags,
  Timer,
  Type,
  Video,
  Volume2,
  Webcam,
  X,
  type LucideIcon,
} from "lucide-preact";
import { render } from "preact";
import { useEffect, useReducer, useRef } from "preact/hooks";
import "../../shared/theme.css";
import type { Region } from "./geometry";
import * as host from "./host";
import type { Action, CodeOrigin, Mode, RecordOption } from "./keys";
import { CropModel } from "./model";
import type { Grip } from "./selection";
import { layoutTags, type TagRow } from "./tags";
import "./crop.css";

const model = new CropModel();

/** Files of the frozen capture come from the host's pending folder, by their bare names. */
function pendingUrl(path: string): string {
  return `pending/${encodeURIComponent(path.slice(path.lastIndexOf("/") + 1))}`;
}

/**
 * The pictures of the open capture: two elements for the life of the page, whose object URLs go as soon as the
 * opening ends, so that the engine can let their decoded pixels go too.
 */
const pictures = { backdrop: picture(), ink: picture() };
const urls: string[] = [];

function picture(): HTMLImageElement {
  const image = new Image();
  image.className = "crop-layer";
  image.alt = "";
  image.draggable = false;
  image.hidden = true;
  return image;
}

function release() {
  for (const image of Object.values(pictures)) {
    image.hidden = true;
    image.removeAttribute("src");
  }
  for (const url of urls.splice(0)) URL.revokeObjectURL(url);
}

async function load(which: "backdrop" | "ink", path: string, opening: number): Promise<void> {
  const image = pictures[which];
  try {
    const blob = await (await fetch(pendingUrl(path))).blob();
    if (opening !== model.opening) return;
    const url = URL.createObjectURL(blob);
    urls.push(url);
    image.src = url;
    // Decoded before the window shows, so that it appears with its picture.
    const started = performance.now();
    await image.decode();
    if (opening !== model.opening) return;
    image.hidden = false;
    if (which === "backdrop") window.cropTimings = { ...window.cropTimings, decode: performance.now() - started };
  } catch {
    // Shown anyway, without the picture.
  }
}

/**
 * The keys held down in this window. The window hides on a key, whose release then goes elsewhere, and the engine
 * would take the same key pressed in a later opening for a repeat.
 */
const held = new Set<string>();

function open(info: host.CropInfo) {
  release();
  held.clear();
  const opening = model.apply(info);
  const image = info.image;
  if (image?.ink) void load("ink", image.ink, opening);
  if (!image) return model.reportReady(opening);
  void load("backdrop", image.path, opening).then(() => model.reportReady(opening));
}

const ICONS: Record<string, LucideIcon> = {
  window: AppWindow,
  saved: Bookmark,
  recent: History,
  original: SquareDashed,
  detected: SquareDashed,
  AXWebArea: Globe,
  AXScrollArea: ScrollText,
};

const tagText = (r: Region) => (r.title ? `${r.app} · ${r.title}` : r.app);

/** The tags' widths as drawn: icon, text, marks and padding. */
const measure = (() => {
  const context = document.createElement("canvas").getContext("2d");
  return (region: Region, numbered: boolean) => {
    if (context) context.font = "600 12px system-ui, Inter, 'DejaVu Sans', sans-serif";
    const text = context ? context.measureText(tagText(region)).width : tagText(region).length * 7;
    // Border and padding, the icon, the text, and the scroll mark and number with their gaps.
    return Math.ceil(2 + 16 + 14 + 5 + text + (region.scrolls ? 18 : 0) + (numbered ? 29 : 0) + 2);
  };
})();

const TAG_HEIGHT = 24;

function RegionTags({ width, height }: { width: number; height: number }) {
  const regions = model.regions;
  const px = regions.map((r) => ({
    x: r.x * width,
    y: r.y * height,
    width: r.width * width,
    height: r.height * height,
  }));
  const rows: TagRow[] = layoutTags(
    px.map((box, i) => ({ ...box, natural: measure(regions[i]!, i < 9), tall: TAG_HEIGHT })),
    width,
    height,
  );
  const dragging = model.drag?.kind === "tags" ? model.drag.picked : [];
  return (
    <div class="crop-regions">
      {regions.map((r, i) => (
        <div
          key={r.id}
          class={`crop-region kind-${r.kind} ${dragging.includes(r) ? "picked" : ""}`}
          style={{
            left: `${px[i]!.x}px`,
            top: `${px[i]!.y}px`,
            width: `${px[i]!.width}px`,
            height: `${px[i]!.height}px`,
          }}
        />
      ))}
      {rows.map((row) => (
        <div class="crop-tag-row" style={{ left: `${row.x}px`, top: `${row.y}px` }} key={row.members[0]!.index}>
          {row.members.map(({ index, width: w }) => {
            const region = regions[index]!;
            const Icon = ICONS[region.role ?? ""] ?? ICONS[region.kind] ?? SquareDashed;
            return (
              <button
                key={region.id}
                class={`crop-tag kind-${region.kind}`}
                style={{ maxWidth: `${w}px` }}
                title={tagText(region)}
                data-region={region.id}
                onPointerDown={(e) => {
                  if (e.button !== 0) return;
                  e.stopPropagation();
                  (e.currentTarget as HTMLElement).releasePointerCapture?.(e.pointerId);
                  model.pressTag(region);
                }}
                onPointerEnter={() => model.crossTag(region)}
              >
                <Icon size={14} aria-hidden="true" />
                <span class="crop-tag-text">{tagText(region)}</span>
                {region.scrolls && <ScrollText class="crop-tag-mark" size={13} aria-label="scrolls" />}
                {index < 9 && <kbd>{index + 1}</kbd>}
              </button>
            );
          })}
        </div>
      ))}
    </div>
  );
}

const GRIPS: Grip[] = ["nw", "n", "ne", "e", "se", "s", "sw", "w"];

/** The size sits under the selection, where no region's tag is: tags stand at regions' top-left corners. It moves
    inside near the bottom of the screen (and the bar there), to the top when the selection is as tall as the screen. */
function sizePlace(rect: { y: number; height: number }, height: number): string {
  const low = (rect.y + rect.height) * height > height - 90;
  if (rect.y * height < 30 && low) return "inside";
  return low ? "inside-bottom" : "";
}

function SelectionFrame({ width, height }: { width: number; height: number }) {
  const rect = model.frame;
  if (!rect) return null;
  const image = model.info?.image;
  const pixels = (fraction: number, side: number, full: number) => Math.round(fraction * (image ? side : full));
  const w = pixels(rect.width, image?.width ?? 0, width * devicePixelRatio);
  const h = pixels(rect.height, image?.height ?? 0, height * devicePixelRatio);
  const whole = !model.drag && model.selection?.region === null;
  const settled = !model.drag;
  return (
    <div
      class={`crop-frame ${whole ? "whole" : ""}`}
      style={{
        left: `${rect.x * width}px`,
        top: `${rect.y * height}px`,
        width: `${rect.width * width}px`,
        height: `${rect.height * height}px`,
      }}
      data-grip="move"
    >
      <span class={`crop-size ${sizePlace(rect, height)}`}>
        {whole ? "Whole display · " : ""}
        {w} × {h}
      </span>
      {settled && GRIPS.map((g) => <span key={g} class={`crop-grip grip-${g}`} data-grip={g} />)}
    </div>
  );
}

function Guides({ width, height }: { width: number; height: number }) {
  const { xs, ys } = model.caught;
  return (
    <>
      {xs.map((x) => (
        <div key={`x${x}`} class="crop-guide vertical" style={{ left: `${x * width}px` }} />
      ))}
      {ys.map((y) => (
        <div key={`y${y}`} class="crop-guide horizontal" style={{ top: `${y * height}px` }} />
      ))}
    </>
  );
}

function TextBoxes({ width, height }: { width: number; height: number }) {
  if (!model.picking) return null;
  const dragged = model.dragged;
  return (
    <div class="crop-boxes">
      {model.boxes.map((b) => (
        <div
          key={b.id}
          class={`crop-box ${model.picked.has(b.id) ? "picked" : ""}`}
          style={{
            left: `${b.rect[0] * width}px`,
            top: `${b.rect[1] * height}px`,
            width: `${b.rect[2] * width}px`,
            height: `${b.rect[3] * height}px`,
          }}
        />
      ))}
      {dragged && (
        <div
          class="crop-pick"
          style={{
            left: `${dragged.x * width}px`,
            top: `${dragged.y * height}px`,
            width: `${dragged.width * width}px`,
            height: `${dragged.height * height}px`,
          }}
        />
      )}
    </div>
  );
}

function Button(props: {
  icon: LucideIcon;
  label: string;
  keyName?: string;
  on?: boolean;
  primary?: boolean;
  action: () => void;
}) {
  const { icon: Icon, label, keyName, on, primary, action } = props;
  return (
    <button
      class={`crop-button ${on ? "on" : ""} ${primary ? "primary" : ""}`}
      aria-label={label}
      aria-pressed={on === undefined ? undefined : on}
      onClick={(e) => {
        e.stopPropagation();
        action();
      }}
      onPointerDown={(e) => e.stopPropagation()}
    >
      <Icon size={16} aria-hidden="true" />
      <span>{label}</span>
      {keyName && <kbd>{keyName}</kbd>}
    </button>
  );
}

const act = (action: Action) => () => model.act(action);

const RECORD_OPTIONS: [RecordOption, string, LucideIcon, string, (o: host.RecordOptions) => boolean][] = [
  ["webcam", "Camera", Webcam, "W", (o) => o.webcam.enabled],
  ["microphone", "Microphone", Mic, "M", (o) => o.audio.microphone],
  ["systemAudio", "Sound", Volume2, "N", (o) => o.audio.systemAudio],
  ["timelapse", "Time-lapse", Timer, "T", (o) => o.timelapse !== null],
  ["keys", "Keys", Keyboard, "K", (o) => o.keys.enabled],
];

const ORIGINS: [CodeOrigin, string, LucideIcon][] = [
  ["selection", "Selection", Type],
  ["text", "Recognised text", ScanText],
  ["elements", "Elements", AppWindow],
  ["typed", "Typed", Keyboard],
];

function ModeBar() {
  const alt = model.alt;
  const mode: Mode = model.mode;
  const back = <Button icon={ArrowLeft} label="Back" keyName="⌫" action={act({ kind: "back" })} />;
  let body;
  if (mode === "scroll") {
    const hasArea = Boolean(model.selection?.scrollArea);
    body = (
      <>
        {back}
        <span class="crop-divider" />
        {hasArea && (
          <Button
            icon={ScrollText}
            label="Element"
            keyName="E"
            on={model.scrollMethod === "ax"}
            action={act({ kind: "method", method: "ax" })}
          />
        )}
        <Button
          icon={ScrollText}
          label="Automatic"
          keyName="A"
          on={model.scrollMethod === "auto" || (model.scrollMethod === "ax" && !hasArea)}
          action={act({ kind: "method", method: "auto" })}
        />
        <Button
          icon={ScrollText}
          label="By hand"
          keyName="M"
          on={model.scrollMethod === "manual"}
          action={act({ kind: "method", method: "manual" })}
        />
        <span class="crop-divider" />
        <Button
          icon={ScrollText}
          label={alt ? "Start and edit" : "Start scrolling"}
          keyName="S"
          primary
          action={act({ kind: "scroll", edit: alt })}
        />
      </>
    );
  } else if (mode === "record") {
    const o = model.options;
    body = (
      <>
        {back}
        <span class="crop-divider" />
        {RECORD_OPTIONS.map(([option, label, icon, keyName, on]) => (
          <Button
            key={option}
            icon={icon}
            label={label}
            keyName={keyName}
            on={o ? on(o) : false}
            action={act({ kind: "option", option })}
          />
        ))}
        <span class="crop-divider" />
        <Button
          icon={Video}
          label={alt ? "Record and open" : "Record"}
          keyName="R"
          primary
          action={act({ kind: "record", openPlayer: alt })}
        />
      </>
    );
  } else if (mode === "code") {
    body = (
      <>
        {back}
        <span class="crop-divider" />
        {ORIGINS.map(([origin, label, icon], i) => (
          <Button
            key={origin}
            icon={icon}
            label={label}
            keyName={String(i + 1)}
            on={model.origin === origin}
            action={act({ kind: "origin", origin })}
          />
        ))}
        <span class="crop-divider" />
        <Button icon={Code} label="Take code" keyName="D" primary action={act({ kind: "code" })} />
      </>
    );
  } else {
    body = (
      <>
        <Button
          icon={Camera}
          label={alt ? "Screenshot and edit" : "Screenshot"}
          keyName="C"
          primary
          action={act({ kind: "screenshot", edit: alt })}
        />
        <Button
          icon={ScrollText}
          label={alt ? "Scroll now" : "Scrolling"}
          keyName="S"
          action={act(alt ? { kind: "scroll", edit: true } : { kind: "enter", mode: "scroll" })}
        />
        <Button
          icon={Video}
          label={alt ? "Record now" : "Record"}
          keyName="R"
          action={act(alt ? { kind: "record", openPlayer: true } : { kind: "enter", mode: "record" })}
        />
        <Button
          icon={Code}
          label={alt ? "Code now" : "Code"}
          keyName="D"
          action={act(alt ? { kind: "code" } : { kind: "enter", mode: "code" })}
        />
        <span class="crop-divider" />
        <Button icon={Maximize} label="Whole screen" action={() => model.wholeScreen()} />
        <Button icon={Tags} label="Areas" on={model.tagsShown} action={() => model.toggleTags()} />
      </>
    );
  }
  return (
    <div class="crop-bar" role="toolbar" aria-label={`Mode ${mode}`} data-mode={mode}>
      {body}
      <span class="crop-divider" />
      <button
        class="crop-button icon"
        aria-label="Cancel"
        title="Cancel (Esc)"
        onClick={(e) => {
          e.stopPropagation();
          model.act({ kind: "cancel" });
        }}
        onPointerDown={(e) => e.stopPropagation()}
      >
        <X size={16} aria-hidden="true" />
      </button>
    </div>
  );
}

function CodePanel() {
  if (model.mode !== "code") return null;
  const { text } = model.codeText();
  return (
    <div class="crop-code" onPointerDown={(e) => e.stopPropagation()}>
      {model.origin === "typed" ? (
        <textarea
          class="crop-typed"
          aria-label="Code to typeset"
          placeholder="Paste or type code"
          value={model.typed}
          onInput={(e) => model.setTyped((e.currentTarget as HTMLTextAreaElement).value)}
          onFocus={() => model.setInField(true)}
          onBlur={() => model.setInField(false)}
          ref={(area) => {
            if (area && document.activeElement !== area) area.focus();
          }}
        />
      ) : (
        <pre class="crop-code-text">
          {text ||
            (model.origin === "selection"
              ? "Nothing was selected in the application in front."
              : "Drag across text, or click a line, to pick it.")}
        </pre>
      )}
    </div>
  );
}

function Hint() {
  if (model.drag) return null;
  return (
    <div class="crop-hint" aria-hidden="true">
      <b>Drag</b> to select <span>·</span> <b>Click</b> for the whole screen <span>·</span> <b>1–9</b> picks an area{" "}
      <span>·</span> <b>Esc</b> cancels
    </div>
  );
}

function Page() {
  const [, bump] = useReducer((n: number) => n + 1, 0);
  const update = () => bump(undefined);
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const unsubscribe = model.subscribe(update);
    // What changed between the first render and now.
    update();
    return unsubscribe;
  }, []);
  const width = window.innerWidth;
  const height = window.innerHeight;
  const where = (e: PointerEvent): [[number, number], [number, number]] => [
    [e.clientX / width, e.clientY / height],
    [e.clientX, e.clientY],
  ];
  const onDown = (e: PointerEvent) => {
    model.setAlt(e.altKey);
    if (e.button !== 0 || !model.info) return;
    root.current?.setPointerCapture(e.pointerId);
    const grip = (e.target as HTMLElement).closest<HTMLElement>("[data-grip]")?.dataset.grip as Grip | undefined;
    const [at, px] = where(e);
    model.press(at, px, grip ?? null, e.ctrlKey || e.metaKey || e.shiftKey);
  };
  const onMove = (e: PointerEvent) => {
    if (model.drag?.kind === "tags") {
      const id = (document.elementFromPoint(e.clientX, e.clientY) as HTMLElement | null)?.closest<HTMLElement>(
        "[data-region]",
      )?.dataset.region;
      const region = model.regions.find((r) => r.id === id);
      if (region) model.crossTag(region);
      return;
    }
    if (!model.drag) return;
    const [at, px] = where(e);
    model.moveTo(at, px);
  };
  const onUp = (e: PointerEvent) => {
    const [at, px] = where(e);
    model.release(at, px);
  };
  const busy = model.drag !== null || model.selection !== null;
  return (
    <div
      ref={root}
      class={`crop-root ${model.visible ? "" : "hidden"} ${model.picking ? "picking" : ""}`}
      onPointerDown={onDown}
      onPointerMove={onMove}
      onPointerUp={onUp}
      onPointerCancel={() => model.cancelDrag()}
      onContextMenu={(e) => e.preventDefault()}
    >
      <div
        class="crop-pictures"
        ref={(layer) => {
          if (layer && !layer.firstChild) layer.append(pictures.backdrop, pictures.ink);
        }}
      />
      <div class={`crop-shade ${busy ? "" : "idle"}`} />
      <SelectionFrame width={width} height={height} />
      {model.tagsVisible && <RegionTags width={width} height={height} />}
      <TextBoxes width={width} height={height} />
      <Guides width={width} height={height} />
      {model.visible && !model.selection && <Hint />}
      {model.visible && <ModeBar />}
      <CodePanel />
    </div>
  );
}

const press = (e: KeyboardEvent) => ({
  key: e.key,
  code: e.code,
  altKey: e.altKey,
  ctrlKey: e.ctrlKey,
  metaKey: e.metaKey,
  shiftKey: e.shiftKey,
  repeat: e.repeat && held.has(e.code),
});

window.addEventListener("keydown", (e) => {
  const repeat = press(e).repeat;
  held.add(e.code);
  model.setAlt(e.altKey || e.key === "Alt");
  if (e.key === "Escape" && model.inField) {
    (document.activeElement as HTMLElement | null)?.blur();
    model.setInField(false);
    e.preventDefault();
    return;
  }
  if (model.key({ ...press(e), repeat })) e.preventDefault();
});
window.addEventListener("keyup", (e) => {
  held.delete(e.code);
  model.setAlt(e.altKey && e.key !== "Alt");
});
window.addEventListener("blur", () => {
  held.clear();
  model.setAlt(false);
});

host.onOpen(open);
host.onClear(() => {
  model.clear();
  // The frozen pictures are gone from the disk too; their decoded pixels needn't stay.
  release();
});
host.onDeselect(() => model.deselect());
host.onAreas((regions) => model.addAreas(regions));
host.onUiBoxes((boxes) => model.addBoxes(boxes, false));
host.onTextBoxes((boxes) => model.addBoxes(boxes, true));
host.onAlt(({ alt }) => model.setAlt(Boolean(alt)));

render(<Page />, document.body);

void host
  .pendingCapture({ source: model.source })
  .then((pending) => pending && model.opening === 0 && open(pending))
  .catch(() => undefined);
