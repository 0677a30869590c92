// The editor's bar of tools: what the pointer does on the picture, the ink's colour, the drawing's history, a canvas's
// sheet, and the ways to keep the edit.

import {
  ArrowUpRight,
  Circle,
  Copy,
  Crop,
  Download,
  Droplets,
  Eraser,
  FileClock,
  Grid3x3,
  Hash,
  Highlighter,
  MousePointer2,
  Pen,
  Redo2,
  Save,
  Square,
  Trash,
  Type,
  Undo2,
  type LucideIcon,
} from "lucide-preact";
import { BACKGROUNDS } from "./edit";
import { type Status, StatusLine } from "./status";
import { Swatches } from "../ui/swatches";

export interface Tool {
  id: string;
  name: string;
  icon: LucideIcon;
  key: string;
  /** The ink engine's tool, and the style it draws with. */
  ink?: string;
  effect?: "mosaic" | "blur";
}

export const TOOLS: Tool[] = [
  { id: "crop", name: "Crop", icon: Crop, key: "c" },
  { id: "select", name: "Select", icon: MousePointer2, key: "v", ink: "select" },
  { id: "pen", name: "Pen", icon: Pen, key: "p", ink: "pen" },
  { id: "highlighter", name: "Highlighter", icon: Highlighter, key: "h", ink: "highlighter" },
  { id: "arrow", name: "Arrow", icon: ArrowUpRight, key: "a", ink: "arrow" },
  { id: "rect", name: "Rectangle", icon: Square, key: "r", ink: "rect" },
  { id: "ellipse", name: "Ellipse", icon: Circle, key: "o", ink: "ellipse" },
  { id: "text", name: "Text", icon: Type, key: "t", ink: "text" },
  { id: "counter", name: "Counter", icon: Hash, key: "n", ink: "counter" },
  { id: "mosaic", name: "Mosaic", icon: Grid3x3, key: "m", ink: "mosaic", effect: "mosaic" },
  { id: "blur", name: "Blur", icon: Droplets, key: "b", ink: "mosaic", effect: "blur" },
  { id: "eraser", name: "Eraser", icon: Eraser, key: "e", ink: "eraser" },
];

export const COLOURS = ["#ff3b30", "#ff9f0a", "#ffd60a", "#34c759", "#0a84ff", "#bf5af2", "#ffffff", "#111111"];

export function Toolbar(props: {
  tool: string;
  onTool(id: string): void;
  colour: string;
  onColour(colour: string): void;
  canUndo: boolean;
  canRedo: boolean;
  isEmpty: boolean;
  onUndo(): void;
  onRedo(): void;
  onClear(): void;
  /** A canvas's sheet; null for a picture. */
  background: string | null;
  onBackground(sheet: string): void;
  status: Status | null;
  /** A canvas never saved can't be parked, so it isn't offered. */
  offersDraft: boolean;
  canDraft: boolean;
  onDraft(): void;
  onCopy(): void;
  onDownload(): void;
  onSave(): void;
}) {
  const { tool, colour, background, status } = props;
  return (
    <div class="editor-tools" role="toolbar" aria-label="Tools">
      {TOOLS.map(({ id, name, icon: Icon, key }) => (
        <button
          key={id}
          class="capture-icon editor-tool"
          aria-label={name}
          title={`${name} (${key.toUpperCase()})`}
          aria-pressed={tool === id}
          onClick={() => props.onTool(id)}
        >
          <Icon size={16} aria-hidden />
        </button>
      ))}
      <span class="editor-divider" />
      <Swatches colours={COLOURS} chosen={colour} look="editor-swatch" onPick={props.onColour} />
      <span class="editor-divider" />
      <button class="capture-icon" aria-label="Undo" disabled={!props.canUndo} onClick={props.onUndo}>
        <Undo2 size={16} aria-hidden />
      </button>
      <button class="capture-icon" aria-label="Redo" disabled={!props.canRedo} onClick={props.onRedo}>
        <Redo2 size={16} aria-hidden />
      </button>
      <button class="capture-icon" aria-label="Clear drawing" disabled={props.isEmpty} onClick={props.onClear}>
        <Trash size={16} aria-hidden />
      </button>
      {background !== null && (
        <>
          <span class="editor-divider" />
          {BACKGROUNDS.map((sheet) => (
            <button
              key={sheet}
              class={`editor-swatch sheet ${sheet === background ? "on" : ""}`}
              aria-label={`Sheet ${sheet}`}
              style={{ "--swatch": sheet }}
              onClick={() => props.onBackground(sheet)}
            />
          ))}
        </>
      )}
      <span class="capture-spacer" />
      {status && <StatusLine status={status} wide />}
      {props.offersDraft && (
        <button
          class="capture-icon"
          disabled={!props.canDraft}
          aria-label="Keep draft and close"
          title="Keep Draft and Close"
          onClick={props.onDraft}
        >
          <FileClock size={16} aria-hidden />
        </button>
      )}
      <button
        class="capture-icon"
        aria-label="Save and copy picture"
        title="Save and Copy Picture"
        onClick={props.onCopy}
      >
        <Copy size={16} aria-hidden />
      </button>
      <button class="capture-icon" aria-label="Save and download" title="Save and Download" onClick={props.onDownload}>
        <Download size={16} aria-hidden />
      </button>
      <button class="capture-button capture-save" onClick={props.onSave}>
        <Save size={15} aria-hidden />
        Save
      </button>
    </div>
  );
}
