// The colour sampler over one display: it takes the mouse and draws nothing. A click picks the colour under the
// pointer, and Escape, or a click with another button, gives up. The crosshair, the colour and the hint are the
// loupe's, a small window that the host moves with the pointer, so that a move draws no page again.

import { call } from "./page";

addEventListener("pointerdown", (e) => {
  e.preventDefault();
  if (e.button === 0) void call("color_sampler_pick")({ x: e.clientX, y: e.clientY });
  else void call("color_sampler_cancel")({});
});
addEventListener("contextmenu", (e) => e.preventDefault());
addEventListener("keydown", (e) => {
  if (e.key === "Escape") void call("color_sampler_cancel")({});
});
