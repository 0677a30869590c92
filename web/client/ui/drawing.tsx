import { Eraser, Highlighter, Link, Pen, Redo2, Trash, Undo2, type LucideIcon } from "lucide-preact";
import { useEffect, useLayoutEffect, useRef } from "preact/hooks";
import { InkView } from "../../shared/ink/view";
import { takeDrawingInput } from "../input/drawing";
import { COLORS, WIDTHS, unitsAcross, type DrawTool, type Drawing } from "../model/drawing";
import type { MediaSource } from "../protocol/messages";
import { IconButton, keepFocus } from "./controls";
import { useValue } from "./hooks";

/** Everybody's ink, over the picture and in step with it. While drawing is on, it takes the pen. */
export function InkLayer({ drawing, source }: { drawing: Drawing; source?: MediaSource }) {
  const element = useRef<HTMLDivElement>(null);
  const view = useRef<InkView | undefined>(undefined);
  const shown = useRef(source);
  shown.current = source;
  const { on } = useValue(drawing.state);

  useLayoutEffect(() => {
    const ink = new InkView(element.current!, drawing.ink, {
      unitsAcross: () => unitsAcross(shown.current),
      share: ({ provisional, transform }) => {
        if (provisional) drawing.share("draw-provisional", provisional);
        if (transform) drawing.share("draw-transform", transform);
      },
    });
    view.current = ink;
    const stop = takeDrawingInput(element.current!, ink, drawing);
    return () => {
      stop();
      ink.destroy();
    };
  }, []);
  useEffect(() => view.current?.refit(), [source?.kind, source?.contentWidth]);

  return <div ref={element} class={on ? "ink-layer drawing" : "ink-layer"} />;
}

const TOOLS: [DrawTool, LucideIcon, string][] = [
  ["pen", Pen, "Pen"],
  ["highlighter", Highlighter, "Highlighter"],
  ["eraser", Eraser, "Eraser"],
];

/** Tools, colours and widths for drawing, with undo, redo and clear. */
export function DrawBar({ drawing }: { drawing: Drawing }) {
  const { tool, color, width, canUndo, canRedo, isEmpty, attach } = useValue(drawing.state);
  return (
    <div class="draw-bar" role="toolbar" aria-label="Drawing">
      <div class="draw-group">
        {TOOLS.map(([name, icon, label]) => (
          <IconButton
            key={name}
            icon={icon}
            label={label}
            aria-pressed={tool === name}
            onClick={() => drawing.setTool(name)}
          />
        ))}
      </div>
      <div class="draw-group swatches">
        {COLORS.map((swatch) => (
          <button
            key={swatch}
            class="swatch"
            style={{ "--swatch": swatch }}
            aria-label={`Colour ${swatch}`}
            aria-pressed={tool !== "eraser" && color === swatch}
            onMouseDown={keepFocus}
            onClick={() => drawing.setColor(swatch)}
          />
        ))}
      </div>
      <div class="draw-group">
        {WIDTHS.map((size, index) => (
          <button
            key={size}
            class="width-choice"
            aria-label={["Thin", "Medium", "Thick"][index]}
            aria-pressed={width === size}
            onMouseDown={keepFocus}
            onClick={() => drawing.setWidth(size)}
          >
            <span style={{ width: `${4 + index * 5}px`, height: `${4 + index * 5}px`, background: color }} />
          </button>
        ))}
      </div>
      <div class="draw-group">
        <IconButton
          icon={Link}
          label="Attach to what is under the pen"
          aria-pressed={attach}
          onClick={() => drawing.setAttach(!attach)}
        />
      </div>
      <div class="draw-group">
        <IconButton icon={Undo2} label="Undo" disabled={!canUndo} onClick={() => drawing.undo()} />
        <IconButton icon={Redo2} label="Redo" disabled={!canRedo} onClick={() => drawing.redo()} />
        <IconButton icon={Trash} label="Clear" disabled={isEmpty} onClick={() => drawing.clear()} />
      </div>
    </div>
  );
}
