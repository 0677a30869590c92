import {
  Activity,
  Bot,
  Clapperboard,
  Cloud,
  Images,
  Info,
  Keyboard,
  MonitorUp,
  MousePointer2,
  Network,
  PenLine,
  Settings,
  ShieldCheck,
  SquareTerminal,
  Tablet,
  Video,
} from "lucide-preact";
import type { LucideIcon } from "lucide-preact";
import type { FunctionComponent } from "preact";
import { useLayoutEffect, useState } from "preact/hooks";
import { AboutSection } from "./sections/about";
import { ActivitySection } from "./sections/activity";
import { AgentsSection } from "./sections/agents";
import { CameraSection } from "./sections/camera";
import { CapturesSection } from "./sections/captures";
import { CloudSection } from "./sections/cloud";
import { DevicesSection } from "./sections/devices";
import { DrawingSection } from "./sections/drawing";
import { GeneralSection } from "./sections/general";
import { NetworkSection } from "./sections/network";
import { PermissionsSection } from "./sections/permissions";
import { PointerSection } from "./sections/pointer";
import { RecordingSection } from "./sections/recording";
import { SharingSection } from "./sections/sharing";
import { ShortcutsSection } from "./sections/shortcuts";
import { TerminalsSection } from "./sections/terminals";

export interface Route {
  /** What follows "#/". */
  path: string;
  title: string;
  icon: LucideIcon;
  section: FunctionComponent;
}

/** In the order of the sidebar. The first one is shown for any unknown path. */
export const ROUTES: readonly [Route, ...Route[]] = [
  { path: "activity", title: "Activity", icon: Activity, section: ActivitySection },
  { path: "devices", title: "Devices", icon: Tablet, section: DevicesSection },
  { path: "sharing", title: "Screen sharing", icon: MonitorUp, section: SharingSection },
  { path: "permissions", title: "Permissions", icon: ShieldCheck, section: PermissionsSection },
  { path: "terminals", title: "Terminals", icon: SquareTerminal, section: TerminalsSection },
  { path: "captures", title: "Captures", icon: Images, section: CapturesSection },
  { path: "recording", title: "Recording", icon: Clapperboard, section: RecordingSection },
  { path: "agents", title: "Agent apps", icon: Bot, section: AgentsSection },
  { path: "network", title: "Network", icon: Network, section: NetworkSection },
  { path: "cloud", title: "Cloud", icon: Cloud, section: CloudSection },
  { path: "drawing", title: "Drawing", icon: PenLine, section: DrawingSection },
  { path: "camera", title: "Camera", icon: Video, section: CameraSection },
  { path: "pointer", title: "Pointer", icon: MousePointer2, section: PointerSection },
  { path: "shortcuts", title: "Shortcuts", icon: Keyboard, section: ShortcutsSection },
  { path: "general", title: "General", icon: Settings, section: GeneralSection },
  { path: "about", title: "About", icon: Info, section: AboutSection },
];

export function useRoute(): Route {
  const [hash, setHash] = useState(location.hash);
  useLayoutEffect(() => {
    const follow = () => setHash(location.hash);
    window.addEventListener("hashchange", follow);
    return () => window.removeEventListener("hashchange", follow);
  }, []);
  return ROUTES.find(({ path }) => hash === `#/${path}`) ?? ROUTES[0];
}
