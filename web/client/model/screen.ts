import type { Connection } from "../protocol/connection";
import type {
  CursorImage,
  HostMessage,
  InputMessage,
  MediaSource,
  SourceErrorReason,
  VirtualMonitorErrorReason,
} from "../protocol/messages";
import { Emitter, Observable } from "../protocol/observable";
import { Access } from "./access";

export type ScreenProblem =
  { about: "source"; reason: SourceErrorReason | "no-route" } | { about: "monitor"; reason: VirtualMonitorErrorReason };

export interface ScreenState {
  sources?: MediaSource[];
  viewed?: string;
  /** This device's own virtual monitor. */
  monitor?: string;
  creatingMonitor?: boolean;
  video?: MediaStreamTrack;
  audio?: MediaStreamTrack;
  soundWanted?: boolean;
  textFieldFocused?: boolean;
  problem?: ScreenProblem;
}

export interface HostPointer {
  at: [number, number];
  image?: CursorImage;
  scale: number;
}

/** This device's screen, in CSS pixels. */
export interface Viewport {
  width: number;
  height: number;
  devicePixelRatio: number;
}

/** What the host shares, and the one source that is being viewed. */
export class Screen {
  readonly state = new Observable<ScreenState>({});
  /** Apart from the rest, as it changes sixty times a second. */
  readonly pointer = new Observable<HostPointer | undefined>(undefined);
  /** The host was asked to stream another source, or none. */
  readonly selected = new Emitter<string | undefined>();
  readonly input: Access;
  readonly audio: Access;
  readonly monitors: Access;

  private cursors = new Map<string, CursorImage>();
  private lastPointer?: Extract<HostMessage, { type: "host-pointer" }>;
  private retried = false;

  constructor(
    private connection: Connection,
    private viewport: () => Viewport,
    readonly viewOnly = false,
  ) {
    this.input = new Access(connection, "input");
    this.audio = new Access(connection, "audio");
    this.monitors = new Access(connection, "virtual-monitor");
    connection.messages.listen((message) => this.receive(message));
    connection.sessions.listen(() => this.restore());
    connection.tracks.listen((track) => this.state.update({ [track.kind]: track }));
    connection.peerFailures.listen(() => this.recover());
  }

  view(sourceId: string | undefined) {
    this.state.update({ viewed: sourceId, video: undefined, audio: undefined, problem: undefined });
    this.pointer.set(undefined);
    this.sendViewport();
    this.connection.send({ type: "select-source", sourceId });
    this.selected.emit(sourceId);
  }

  /** The picture arrived, so a later failure deserves another try. */
  markPlaying() {
    this.retried = false;
  }

  sendViewport() {
    const { width, height, devicePixelRatio } = this.viewport();
    const inPixels = (length: number) => Math.round(length * devicePixelRatio);
    this.connection.send({ type: "viewport", width: inPixels(width), height: inPixels(height) });
  }

  createMonitor() {
    this.state.update({ creatingMonitor: true, problem: undefined });
    this.connection.send({ type: "create-virtual-monitor", ...this.viewport() });
  }

  setSound(enabled: boolean) {
    this.state.update({ soundWanted: enabled });
    this.connection.send({ type: "request-audio", enabled });
    if (enabled) this.audio.used();
  }

  /** Stores a picture of the viewed source in the host's captures library. */
  capture() {
    if (this.state.value.viewed) this.connection.send({ type: "capture" });
  }

  sendInput(message: InputMessage) {
    if (this.viewOnly) return;
    if (this.input.allowed) this.connection.sendInput(message);
    else if (this.input.value.status === "ask" && message.type !== "pointer-move") this.input.ask();
  }

  private restore() {
    const { viewed, monitor, soundWanted } = this.state.value;
    this.state.update({ creatingMonitor: false });
    if (soundWanted) this.setSound(true);
    if (viewed && viewed === monitor) this.createMonitor();
    else if (viewed) this.view(viewed);
  }

  private recover() {
    if (this.retried) {
      this.view(undefined);
      this.state.update({ problem: { about: "source", reason: "no-route" } });
    } else {
      this.view(this.state.value.viewed);
    }
    this.retried = !this.retried;
  }

  private receive(message: HostMessage) {
    switch (message.type) {
      case "sources":
        return this.state.update({ sources: message.sources });
      case "source-error":
        if (message.sourceId && message.sourceId !== this.state.value.viewed) return;
        this.view(undefined);
        return this.state.update({ problem: { about: "source", reason: message.reason } });
      case "virtual-monitor-state":
        return this.state.update({ monitor: message.sourceId });
      case "virtual-monitor-result":
        return this.monitorCreated(message.sourceId, message.reason);
      case "permission-result":
        if (message.resource === "virtual-monitor" && message.allowed) this.createMonitor();
        return;
      case "input-focus":
        return this.state.update({ textFieldFocused: message.focused });
      case "cursor-image":
        // It travels on another channel than the pointer that names it, and may come second.
        this.cursors.set(message.id, message);
        return this.showPointer();
      case "host-pointer":
        this.lastPointer = message;
        return this.showPointer();
    }
  }

  private monitorCreated(sourceId?: string, reason: VirtualMonitorErrorReason = "creation-failed") {
    this.state.update({ creatingMonitor: false });
    this.view(sourceId);
    if (sourceId) return;
    // Refused although it is offered: the operator has to be asked first.
    if (reason === "disabled" && this.monitors.allowed) this.monitors.ask();
    else this.state.update({ problem: { about: "monitor", reason } });
  }

  private showPointer() {
    const { at, cursor = "", scale = 1 } = this.lastPointer ?? {};
    this.pointer.set(at ? { at, image: this.cursors.get(cursor), scale } : undefined);
  }
}
