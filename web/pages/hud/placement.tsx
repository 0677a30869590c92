// Where a floating panel lives: whether it follows the pointer from display to display, and which display it stays
// on. Both panels offer it from a button of their bar.

import { useEffect, useState } from "preact/hooks";
import { command } from "../host/bridge";
import { type FollowMode, setDisplay } from "./panel";

interface HudDisplay {
  id: string;
  primary: boolean;
  x: number;
  y: number;
  w: number;
  h: number;
}

const listDisplays = command<void, HudDisplay[]>("hud_displays");
const getFollow = command<void, FollowMode>("get_hud_follow");
const setFollow = command<{ mode: FollowMode }, null>("set_hud_follow");

const FOLLOW: [FollowMode, string, string][] = [
  ["off", "Off", "Stays on its display"],
  ["drawing", "Drawing", "Follows the pointer to another display while drawing"],
  ["always", "Always", "Follows the pointer from display to display"],
];

const quietly = (promise: Promise<unknown>) => void promise.catch((error) => console.warn(error));

export function PlacementButton({ open, onToggle }: { open: boolean; onToggle: () => void }) {
  return (
    <button class={`hud-icon ${open ? "on" : ""}`} title="Placement" aria-expanded={open} onClick={onToggle}>
      <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
        <rect x="1.5" y="2.5" width="13" height="9" rx="1.5" fill="none" stroke="currentColor" stroke-width="1.5" />
        <path d="M5.5 14h5M8 11.5V14" stroke="currentColor" stroke-width="1.5" />
      </svg>
    </button>
  );
}

/** `display` is the one that the panel sits on now, none on the primary one by default. */
export function PlacementMenu({ display }: { display: string | null }) {
  const [follow, setFollowState] = useState<FollowMode | null>(null);
  const [displays, setDisplays] = useState<HudDisplay[]>([]);
  useEffect(() => {
    getFollow(undefined)
      .then(setFollowState)
      .catch(() => undefined);
  }, []);
  // Each fit may follow a change of the displays.
  useEffect(() => {
    listDisplays(undefined)
      .then(setDisplays)
      .catch(() => undefined);
  }, [display]);

  const follows = (mode: FollowMode) => {
    setFollowState(mode);
    quietly(setFollow({ mode }));
  };
  // Choosing a display is choosing to stay there.
  const stayOn = (id: string) => {
    setFollowState("off");
    quietly(setFollow({ mode: "off" }).then(() => setDisplay({ display: id })));
  };
  const here = display ?? displays.find((each) => each.primary)?.id;
  return (
    <div class="hud-placement" role="group" aria-label="Placement">
      <span class="hud-placement-group" title="Whether the panel follows the pointer from display to display">
        <span class="hud-placement-label">Follow</span>
        {FOLLOW.map(([mode, name, title]) => (
          <button
            key={mode}
            class="hud-choice"
            title={title}
            aria-pressed={follow === mode}
            onClick={() => follows(mode)}
          >
            {name}
          </button>
        ))}
      </span>
      {displays.length > 1 && (
        <span class="hud-placement-group">
          <span class="hud-placement-label">Display</span>
          {displays.map((each, index) => (
            <button
              key={each.id}
              class="hud-choice"
              title={`${each.w} × ${each.h}${each.primary ? ", the main display" : ""}`}
              aria-pressed={follow === "off" && here === each.id}
              onClick={() => stayOn(each.id)}
            >
              {index + 1}
            </button>
          ))}
        </span>
      )}
    </div>
  );
}
