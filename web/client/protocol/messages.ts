// The messages that this client speaks. The host sends others too, which it ignores.

export const PROTOCOL_VERSION = 1;

export type Resource = "input" | "audio" | "terminal" | "virtual-monitor" | "drawing" | "camera";

export type AuthRejectReason =
  | "unknown-client"
  | "revoked"
  | "bad-token"
  | "approval-denied"
  | "approval-timeout"
  | "connect-denied"
  | "protocol-mismatch";
export type PairRejectReason = "invalid-code" | "expired-code" | "used-code" | "rate-limited";
export type SourceErrorReason = "permission-denied" | "unsupported" | "unavailable" | "capture-failed";
export type VirtualMonitorErrorReason =
  "unsupported" | "disabled" | "invalid-dimensions" | "limit-reached" | "creation-failed";

export interface Credential {
  clientId: string;
  token: string;
}

export interface MediaSource {
  id: string;
  kind: "display" | "window";
  title: string;
  app?: string;
  contentWidth?: number;
}

export interface SwitchState {
  enabled: boolean;
  /** Using it first asks the operator. */
  ask?: boolean;
  /** Why the host can't offer it. */
  unavailable?: string;
}

/** The position is in fractions of the source. */
export interface PointerSample {
  x: number;
  y: number;
  buttons: number;
  pointerType: string;
  pressure?: number;
  tiltX?: number;
  tiltY?: number;
}

export interface CursorImage {
  id: string;
  size_pt: [number, number];
  /** In fractions of the image. */
  hotspot: [number, number];
  /** A data URL. */
  png: string;
}

export interface DetachedTerminal {
  tabId: string;
  state: string;
  command: string | null;
  openedAt: number;
}

export interface TmuxSession {
  name: string;
  attached: boolean;
  windows: number;
}

export interface TerminalSize {
  cols: number;
  rows: number;
}

export type InputMessage =
  | ({ type: "pointer-down" | "pointer-move" | "pointer-up" } & PointerSample)
  | { type: "scroll"; cx: number; cy: number; dx: number; dy: number }
  | { type: "zoom"; cx: number; cy: number; delta: number }
  | { type: "key"; key: string; ctrl?: boolean; shift?: boolean; alt?: boolean; meta?: boolean }
  | { type: "text"; text: string };

/** Drawing on the viewed source. Frames and ops are the ink engine's own; the host passes them on as they are. */
export type DrawMessage =
  | { type: "draw-ops"; ops: unknown[] }
  | { type: "draw-provisional" | "draw-transform"; frame: unknown }
  | { type: "draw-cursor"; x: number; y: number; kind?: string; down?: boolean; color?: string; pressure?: number };

export type ClientSignal =
  | { type: "webrtc-answer"; sdp: string; epoch?: number }
  | { type: "webrtc-ice"; candidate: string; sdpMLineIndex: number; epoch?: number };

export type ClientMessage =
  | InputMessage
  | DrawMessage
  | { type: "draw-sync"; source: string; epoch: number | null; have: number }
  | { type: "request-attach-targets"; sourceId: string }
  | { type: "attach-bindings"; sourceId: string; ids: string[] }
  | ClientSignal
  | { type: "ping"; id: string; ts: number }
  | ({ type: "auth"; protocolVersion: number } & Credential)
  | { type: "verify-host"; nonce: string }
  | { type: "pair-request"; code: string; name: string }
  | { type: "list-sources" }
  | { type: "capture"; region?: { x: number; y: number; width: number; height: number } }
  | { type: "select-source"; sourceId?: string }
  | { type: "viewport"; width: number; height: number }
  | { type: "create-virtual-monitor"; width: number; height: number; devicePixelRatio: number }
  | { type: "request-audio"; enabled: boolean }
  | { type: "camera-active"; on: boolean }
  | { type: "request-permission"; resource: Resource }
  | { type: "recording-start"; sourceId: string; region?: CaptureRegion }
  | { type: "recording-pause" | "recording-resume" | "recording-stop" }
  | ({ type: "terminal-open" | "terminal-resize"; tabId: string } & TerminalSize)
  | ({ type: "terminal-attach"; tabId: string; session: string } & TerminalSize)
  | { type: "terminal-data"; tabId: string; data: string }
  | { type: "terminal-close"; tabId: string; force?: boolean }
  | { type: "terminal-detach"; tabId: string }
  | { type: "terminal-hello" };

/** Fractions of the source's picture. */
export interface CaptureRegion {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface RecordingState {
  status: "idle" | "recording" | "paused";
  sourceId?: string;
  startedAt?: string;
  durationSecs?: number;
  bytes?: number;
  timelapse?: number;
  region?: CaptureRegion;
}

export type HostSignal =
  | { type: "webrtc-offer"; sdp: string; epoch?: number }
  | { type: "webrtc-ice"; candidate: string; sdpMLineIndex: number; epoch?: number };

export type HostMessage =
  | HostSignal
  | { type: "welcome"; hostId: string; hostName: string; protocolVersion: number }
  | { type: "pong"; id: string; ts: number }
  | { type: "host-proof"; hostId: string; hostName: string; fingerprint: string; signature: string }
  | { type: "pair-result"; grant?: Credential & { hostId: string; hostPublicKey: string }; reason?: PairRejectReason }
  | { type: "auth-result"; status: "admitted" | "pending" | "rejected"; reason?: AuthRejectReason; name?: string }
  | { type: "resume-token"; token: string }
  | { type: "resumed" }
  | { type: "network-disallowed" }
  | { type: "sources"; sources: MediaSource[] }
  | { type: "source-error"; reason: SourceErrorReason; sourceId?: string }
  | ({ type: "input-state" | "audio-state" | "terminal-state" | "drawing-state" | "camera-state" } & SwitchState)
  | { type: "draw-ops"; source: string; epoch: number; base: number; ops: unknown[] }
  | { type: "draw-provisional" | "draw-transform"; frame: unknown }
  | { type: "attach-targets"; sourceId: string; captureRect?: unknown; root: unknown; axReady?: boolean }
  | { type: "attach-poses"; sourceId: string; poses: unknown[]; gone?: unknown[] }
  | ({ type: "virtual-monitor-state"; sourceId?: string } & SwitchState)
  | { type: "virtual-monitor-result"; sourceId?: string; reason?: VirtualMonitorErrorReason }
  | { type: "permission-result"; resource: string; allowed: boolean }
  | { type: "input-focus"; focused: boolean }
  | { type: "host-pointer"; at: [number, number] | null; cursor?: string; scale?: number }
  | ({ type: "cursor-image" } & CursorImage)
  | ({ type: "terminal-opened"; tabId: string } & TerminalSize)
  | { type: "terminal-output"; tabId: string; data: string; replay?: boolean }
  | { type: "terminal-exit"; tabId: string; code?: number; error?: string }
  | { type: "terminal-busy"; tabId: string; command: string }
  | { type: "terminal-sessions"; sessions: DetachedTerminal[] }
  | { type: "terminal-tmux"; sessions: TmuxSession[] }
  | ({ type: "recording-state" } & RecordingState);
