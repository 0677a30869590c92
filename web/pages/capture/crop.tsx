// The editor's crop: drawn anew, moved or pulled by a handle, its edges resting on the picture's own lines, and the
// shade and frame that show it.

import { type RefObject } from "preact";
import { type Handle, type Luma, type Rect, cropOrNone, dragCrop, normalised, snapEdge } from "./edit";

const HANDLES: Handle[] = ["nw", "n", "ne", "e", "se", "s", "sw", "w"];

/** A point of the pointer, as a fraction of the element. */
export function fractionIn(element: HTMLElement, event: PointerEvent): [number, number] {
  const rect = element.getBoundingClientRect();
  return [(event.clientX - rect.left) / rect.width, (event.clientY - rect.top) / rect.height];
}

/** The edges that a drag moves, on the lines of the picture near them. */
function snapped(luma: Luma, rect: Rect, grip: Handle | "new"): Rect {
  let [x0, y0, x1, y1] = [rect.x, rect.y, rect.x + rect.width, rect.y + rect.height];
  const moves = (side: string) => grip === "new" || grip.includes(side);
  if (moves("w")) x0 = snapEdge(luma, "x", x0, y0, y1);
  if (moves("e")) x1 = snapEdge(luma, "x", x1, y0, y1);
  if (moves("n")) y0 = snapEdge(luma, "y", y0, x0, x1);
  if (moves("s")) y1 = snapEdge(luma, "y", y1, x0, x1);
  return normalised({ x: x0, y: y0, width: x1 - x0, height: y1 - y0 }) ?? rect;
}

/**
 * Starts a drag of the crop on the `frame`: from a handle it pulls that side, inside the crop it moves it, elsewhere it
 * draws a new one. Edges snap to the picture's lines unless Alt is held.
 */
export function cropDrag(
  frame: RefObject<HTMLDivElement | null>,
  crop: Rect | null,
  setCrop: (crop: Rect | null) => void,
  luma: Luma | null,
) {
  return (down: PointerEvent, handle?: Handle) => {
    const target = down.currentTarget as HTMLElement;
    target.setPointerCapture(down.pointerId);
    const [x0, y0] = fractionIn(frame.current!, down);
    const start = cropOrNone(crop) ?? { x: 0, y: 0, width: 1, height: 1 };
    const inside = x0 >= start.x && x0 <= start.x + start.width && y0 >= start.y && y0 <= start.y + start.height;
    const grip: Handle | "new" = handle ?? (cropOrNone(crop) && inside ? "move" : "new");
    const move = (event: PointerEvent) => {
      const [x, y] = fractionIn(frame.current!, event);
      const next =
        grip === "new"
          ? normalised({ x: x0, y: y0, width: x - x0, height: y - y0 })
          : dragCrop(start, grip, x - x0, y - y0);
      setCrop(next && luma && grip !== "move" && !event.altKey ? snapped(luma, next, grip) : (next ?? crop));
    };
    const up = () => {
      target.removeEventListener("pointermove", move);
      target.removeEventListener("pointerup", up);
    };
    target.addEventListener("pointermove", move);
    target.addEventListener("pointerup", up);
  };
}

/** The shade outside the crop, and, while cropping, its frame with a handle at each corner and side. */
export function CropFrame({
  crop,
  cropping,
  onHandle,
}: {
  /** Null for the whole picture. */
  crop: Rect | null;
  cropping: boolean;
  onHandle: (down: PointerEvent, handle: Handle) => void;
}) {
  return (
    <>
      {crop && (
        <svg class="editor-crop-shade" viewBox="0 0 1 1" preserveAspectRatio="none" aria-hidden="true">
          <path
            fill-rule="evenodd"
            d={`M0 0H1V1H0Z M${crop.x} ${crop.y}h${crop.width}v${crop.height}h${-crop.width}Z`}
          />
        </svg>
      )}
      {cropping && (
        <div
          class="editor-crop"
          style={{
            left: `${(crop?.x ?? 0) * 100}%`,
            top: `${(crop?.y ?? 0) * 100}%`,
            width: `${(crop?.width ?? 1) * 100}%`,
            height: `${(crop?.height ?? 1) * 100}%`,
          }}
        >
          {HANDLES.map((handle) => (
            <span
              key={handle}
              class="editor-handle"
              data-grip={handle}
              onPointerDown={(event) => {
                event.stopPropagation();
                onHandle(event, handle);
              }}
            />
          ))}
        </div>
      )}
    </>
  );
}
