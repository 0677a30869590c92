// The bar of the crop page: what to take and how, by mode, with the keys for each; and the code that a code capture
// would typeset.

import {
  AppWindow,
  ArrowLeft,
  Camera,
  Code,
  Keyboard,
  Maximize,
  Mic,
  ScanText,
  ScrollText,
  Tags,
  Timer,
  Type,
  Video,
  Volume2,
  Webcam,
  X,
  type LucideIcon,
} from "lucide-preact";
import type * as host from "./host";
import { scrollRequest, type Action, type CodeOrigin, type Mode, type RecordOption, type ScrollMethod } from "./keys";
import { model } from "./page";

function Button(props: {
  icon: LucideIcon;
  label: string;
  keyName?: string;
  on?: boolean;
  primary?: boolean;
  /** Only the icon shows, with this for a tooltip. */
  bare?: string;
  /** Told whether the click came with the option key, which may be held before the bar shows it. */
  action: (alt: boolean) => void;
}) {
  const { icon: Icon, label, keyName, on, primary, bare, action } = props;
  return (
    <button
      class={`crop-button ${on ? "on" : ""} ${primary ? "primary" : ""} ${bare ? "icon" : ""}`}
      aria-label={label}
      title={bare}
      aria-pressed={on === undefined ? undefined : on}
      onClick={(e) => {
        e.stopPropagation();
        model.setAlt(e.altKey);
        action(e.altKey);
      }}
      onPointerDown={(e) => e.stopPropagation()}
    >
      <Icon size={16} aria-hidden="true" />
      {!bare && <span>{label}</span>}
      {keyName && <kbd>{keyName}</kbd>}
    </button>
  );
}

const act = (action: Action) => () => model.act(action);

/** The choices of the first mode: each with its label and action, and those that Option turns them into. */
const CHOICES: [LucideIcon, string, string, string, Action, Action][] = [
  [
    Camera,
    "Screenshot",
    "Screenshot and edit",
    "C",
    { kind: "screenshot", edit: false },
    { kind: "screenshot", edit: true },
  ],
  [ScrollText, "Scrolling", "Scroll now", "S", { kind: "enter", mode: "scroll" }, { kind: "scroll", edit: true }],
  [Video, "Record", "Record now", "R", { kind: "enter", mode: "record" }, { kind: "record", openPlayer: true }],
  [Code, "Code", "Code now", "D", { kind: "enter", mode: "code" }, { kind: "code" }],
];

const METHODS: [ScrollMethod, string, string][] = [
  ["ax", "Element", "E"],
  ["auto", "Automatic", "A"],
  ["manual", "By hand", "M"],
];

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

type ButtonProps = Parameters<typeof Button>[0];

/** The choices of a mode other than the first, and the button that starts it, which the bar makes its primary one. */
function modeButtons(mode: Exclude<Mode, "act">, alt: boolean): { choices: ButtonProps[]; start: ButtonProps } {
  if (mode === "scroll") {
    const area = model.selection?.scrollArea;
    // "Element" without an element to scroll through is sent, and shown, as automatic.
    const sent = scrollRequest(model.scrollMethod, area).method;
    return {
      choices: METHODS.filter(([method]) => method !== "ax" || area).map(([method, label, keyName]) => ({
        icon: ScrollText,
        label,
        keyName,
        on: sent === method,
        action: act({ kind: "method", method }),
      })),
      start: {
        icon: ScrollText,
        label: alt ? "Start and edit" : "Start scrolling",
        keyName: "S",
        action: (held) => model.act({ kind: "scroll", edit: held }),
      },
    };
  }
  if (mode === "record") {
    const options = model.options;
    return {
      choices: RECORD_OPTIONS.map(([option, label, icon, keyName, on]) => ({
        icon,
        label,
        keyName,
        on: options ? on(options) : false,
        action: act({ kind: "option", option }),
      })),
      start: {
        icon: Video,
        label: alt ? "Record and open" : "Record",
        keyName: "R",
        action: (held) => model.act({ kind: "record", openPlayer: held }),
      },
    };
  }
  return {
    choices: ORIGINS.map(([origin, label, icon], i) => ({
      icon,
      label,
      keyName: String(i + 1),
      on: model.origin === origin,
      action: act({ kind: "origin", origin }),
    })),
    start: { icon: Code, label: "Take code", keyName: "D", action: act({ kind: "code" }) },
  };
}

/** The buttons of a mode other than the first, after Back, and the one that starts it. */
function ModeBody({ mode, alt }: { mode: Exclude<Mode, "act">; alt: boolean }) {
  const { choices, start } = modeButtons(mode, alt);
  return (
    <>
      <Button icon={ArrowLeft} label="Back" keyName="⌫" action={act({ kind: "back" })} />
      <span class="crop-divider" />
      {choices.map((choice) => (
        <Button key={choice.label} {...choice} />
      ))}
      <span class="crop-divider" />
      <Button {...start} primary />
    </>
  );
}

export function ModeBar() {
  const alt = model.alt;
  const mode: Mode = model.mode;
  return (
    <div class="crop-bar" role="toolbar" aria-label={`Mode ${mode}`} data-mode={mode}>
      {mode === "act" ? (
        <>
          {CHOICES.map(([icon, label, altLabel, keyName, plain, withOption], i) => (
            <Button
              key={keyName}
              icon={icon}
              label={alt ? altLabel : label}
              keyName={keyName}
              primary={i === 0}
              action={(held) => model.act(held ? withOption : plain)}
            />
          ))}
          <span class="crop-divider" />
          <Button icon={Maximize} label="Whole screen" action={() => model.wholeScreen()} />
          <Button icon={Tags} label="Areas" on={model.tagsShown} action={() => model.toggleTags()} />
        </>
      ) : (
        <ModeBody mode={mode} alt={alt} />
      )}
      <span class="crop-divider" />
      <Button icon={X} label="Cancel" bare="Cancel (Esc)" action={act({ kind: "cancel" })} />
    </div>
  );
}

export function CodePanel() {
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

export function Hint() {
  if (model.drag) return null;
  return (
    <div class="crop-hint" aria-hidden="true">
      <b>Drag</b> to select <span>·</span> <b>Click</b> for the whole screen <span>·</span> <b>1–9</b> picks an area{" "}
      <span>·</span> <b>Esc</b> cancels
    </div>
  );
}
