// The colour sampler's loupe: a crosshair in the middle of a small window that the host keeps centred on the pointer,
// and beside it the colour that a click would pick and how to pick or give up. A move changes nothing here; the page
// is drawn again only when the colour changes, or the label goes to another side of the crosshair near an edge.

import { event } from "./page";

interface LoupeView {
  color: string | null;
  left: boolean;
  up: boolean;
}

const RING = 14;
const SVG = "http://www.w3.org/2000/svg";

function crosshair(): SVGSVGElement {
  const reach = RING + 8;
  const svg = document.createElementNS(SVG, "svg");
  svg.classList.add("loupe-crosshair");
  svg.setAttribute("viewBox", `${-reach - 2} ${-reach - 2} ${2 * reach + 4} ${2 * reach + 4}`);
  // Dark under light, so that it shows on any colour; the point itself stays clear.
  for (const [stroke, width] of [
    ["rgba(0, 0, 0, 0.6)", 3],
    ["rgba(255, 255, 255, 0.95)", 1.5],
  ] as const) {
    const path = document.createElementNS(SVG, "path");
    const arms = [
      [1, 0],
      [-1, 0],
      [0, 1],
      [0, -1],
    ]
      .map(([dx, dy]) => `M${dx! * 4} ${dy! * 4}L${dx! * reach} ${dy! * reach}`)
      .join("");
    path.setAttribute("d", `M${RING} 0A${RING} ${RING} 0 1 1 ${-RING} 0A${RING} ${RING} 0 1 1 ${RING} 0${arms}`);
    path.setAttribute("fill", "none");
    path.setAttribute("stroke", stroke);
    path.setAttribute("stroke-width", String(width));
    svg.append(path);
  }
  return svg;
}

const label = document.createElement("div");
label.className = "loupe-label";
const swatch = document.createElement("span");
swatch.className = "loupe-swatch";
const value = document.createElement("span");
value.className = "loupe-value";
const hint = document.createElement("div");
hint.className = "loupe-hint";
hint.textContent = "Click to pick this colour · Esc to cancel";
const line = document.createElement("div");
line.className = "loupe-colour";
line.append(swatch, value);
label.append(line, hint);
label.hidden = true;
document.body.append(crosshair(), label);

event<LoupeView>("color-sampler:loupe")(({ color, left, up }) => {
  label.hidden = false;
  label.classList.toggle("left", left);
  label.classList.toggle("up", up);
  line.hidden = color === null;
  swatch.style.background = color ?? "transparent";
  value.textContent = color ?? "";
  label.dataset.color = color ?? "";
});
