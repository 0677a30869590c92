// The capture's pointer: where it was stays, how it looks may change. The picture shown over the frame is the one the
// host draws into the capture when it saves, at the same place and size.

import { MousePointer2, X } from "lucide-preact";
import { useEffect, useState } from "preact/hooks";
import { cursorTextures, POINTER_OPACITY, POINTER_SIZE, type TextureInfo } from "../host/api/pointer";
import { Range, Switch } from "../ui/controls";
import { drawsPointer, pointerBox, type PointerMark, type PointerStyle, styleOf } from "./edit";

/** The looks that can go into a capture, for the pointer's own shape. The live arrowhead never goes into one. */
export function usePointerLooks(mark: PointerMark | null): TextureInfo[] {
  const [looks, setLooks] = useState<TextureInfo[]>([]);
  useEffect(() => {
    if (!mark) return;
    let current = true;
    cursorTextures.fetch(mark.cursor ? { shape: mark.cursor } : {}).then(
      (catalog) => current && setLooks(catalog.textures.filter(({ sprite }) => sprite !== null)),
      () => current && setLooks([]),
    );
    return () => {
      current = false;
    };
  }, [mark?.cursor]);
  return looks;
}

/** The pointer over the frame, placed as the host will draw it; the plain marker while its picture is unknown. */
export function PointerPicture({
  mark,
  style,
  look,
  scale,
  frame,
}: {
  mark: PointerMark;
  style: PointerStyle;
  look: TextureInfo | undefined;
  scale: number;
  frame: { width: number; height: number };
}) {
  if (!drawsPointer(style)) return null;
  const percent = (value: number, of: number) => `${(value / of) * 100}%`;
  if (!look?.sprite) {
    return (
      <span
        class="editor-pointer"
        title="The pointer, drawn in when saved"
        style={{ left: percent(mark.at[0], frame.width), top: percent(mark.at[1], frame.height) }}
      >
        <MousePointer2 size={18} aria-hidden />
      </span>
    );
  }
  const box = pointerBox({ ...mark, ...style }, look.sprite, scale);
  return (
    <img
      class="editor-pointer-picture"
      src={look.sprite.png}
      alt=""
      draggable={false}
      title="The pointer, drawn in when saved"
      style={{
        left: percent(box.x, frame.width),
        top: percent(box.y, frame.height),
        width: percent(box.width, frame.width),
        height: percent(box.height, frame.height),
        opacity: style.opacity,
      }}
    />
  );
}

function LabelledRange(
  props: { label: string; value: number; onChange: (value: number) => void } & typeof POINTER_SIZE,
) {
  return (
    <label class="pointer-slider">
      <span>{props.label}</span>
      <Range {...props} onInput={props.onChange} onChange={undefined} />
    </label>
  );
}

/** How the pointer is drawn into this capture: whether at all, in which look, how large and how solid. */
export function PointerPanel({
  style,
  looks,
  onChange,
  onClose,
}: {
  style: PointerStyle;
  looks: TextureInfo[];
  onChange: (style: PointerStyle) => void;
  onClose: () => void;
}) {
  const change = (part: Partial<PointerStyle>) => onChange(styleOf({ ...style, ...part }));
  return (
    <div
      class="pointer-panel"
      role="dialog"
      aria-label="Pointer"
      onKeyDown={(event) => event.key === "Escape" && (event.stopPropagation(), onClose())}
    >
      <header>
        <span>Pointer</span>
        <Switch
          label="Draw the pointer"
          on={drawsPointer(style)}
          onChange={(on) =>
            change(
              on ? { off: false, texture: style.texture === "arrowhead" ? "captured" : style.texture } : { off: true },
            )
          }
        />
        <button class="capture-icon" aria-label="Close" onClick={onClose}>
          <X size={14} aria-hidden />
        </button>
      </header>
      <div class="pointer-looks" role="radiogroup" aria-label="Look">
        {looks.map((look) => (
          <button
            key={look.id}
            role="radio"
            aria-checked={look.id === style.texture}
            class={`pointer-look ${look.id === style.texture ? "chosen" : ""}`}
            disabled={style.off}
            title={look.label}
            onClick={() => change({ texture: look.id })}
          >
            <span class="pointer-look-backdrop">
              <img src={look.sprite!.png} alt="" draggable={false} />
            </span>
            <span class="pointer-look-label">{look.label}</span>
          </button>
        ))}
      </div>
      <LabelledRange label="Size" {...POINTER_SIZE} value={style.size} onChange={(size) => change({ size })} />
      <LabelledRange
        label="Opacity"
        {...POINTER_OPACITY}
        value={style.opacity}
        onChange={(opacity) => change({ opacity })}
      />
    </div>
  );
}
