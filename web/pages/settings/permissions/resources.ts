import {
  AppWindow,
  Mic,
  MonitorSmartphone,
  MousePointer2,
  PenLine,
  Plug,
  SquareTerminal,
  Video,
  Volume2,
  Webcam,
} from "lucide-preact";
import type { LucideIcon } from "lucide-preact";
import {
  requestAccessibilityPermission,
  setAudioEnabled,
  setForegroundEnabled,
  setInputEnabled,
  setTerminalEnabled,
  type Default,
  type Role,
} from "../../host/api/permissions";
import { setCameraEnabled } from "../../host/api/camera";
import { setDrawingEnabled } from "../../host/api/drawing";
import { setVirtualMonitorEnabled } from "../../host/api/sharing";

export interface ResourceInfo {
  icon: LucideIcon;
  detail: string;
  /** Sets the host switch. A resource without one is always on. */
  setEnabled?: (args: { enabled: boolean }) => Promise<unknown>;
  /** Asks the system again for what the resource needs. */
  recheck?: () => Promise<boolean>;
}

/** The resources that this host can serve. The policy knows more; those are not shown. */
export const RESOURCES: Readonly<Partial<Record<string, ResourceInfo>>> = {
  connect: { icon: Plug, detail: "Open a session and see the shared screens." },
  input: {
    icon: MousePointer2,
    detail: "Move the pointer, draw with a pen and type on this computer.",
    setEnabled: setInputEnabled,
    recheck: requestAccessibilityPermission,
  },
  terminal: { icon: SquareTerminal, detail: "Open shells that run as you.", setEnabled: setTerminalEnabled },
  drawing: { icon: PenLine, detail: "Draw over the screen that is being viewed.", setEnabled: setDrawingEnabled },
  foreground: { icon: AppWindow, detail: "Raise the window that is being viewed.", setEnabled: setForegroundEnabled },
  camera: {
    icon: Webcam,
    detail: "Send the device's camera to this computer, where programs can use it as a webcam.",
    setEnabled: setCameraEnabled,
  },
  audio: { icon: Volume2, detail: "Hear what this computer plays.", setEnabled: setAudioEnabled },
  "virtual-monitor": {
    icon: MonitorSmartphone,
    detail: "Add an extra display of the client's own size.",
    setEnabled: setVirtualMonitorEnabled,
  },
  "record-camera": { icon: Video, detail: "Put this computer's webcam into a recording." },
  "record-audio": { icon: Mic, detail: "Record the microphone and the sound that this computer plays." },
};

export const SETTING_TEXT: Record<Default, string> = { allow: "Allow", ask: "Ask", deny: "Never" };
export const DEFAULTS = Object.entries(SETTING_TEXT) as [Default, string][];

export const ROLES: [Role, string][] = [
  ["viewer", "Viewer"],
  ["presenter", "Presenter"],
  ["full-control", "Full control"],
];

export const ROLE_TEXT: Record<Role, string> = {
  viewer: "Can watch and listen, but not act on the screen.",
  presenter: "As a viewer, and may draw over the screen.",
  "full-control": "Can use whatever is switched on.",
  custom: "Custom: set one by one below.",
};
