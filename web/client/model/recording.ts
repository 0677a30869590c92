import type { Connection } from "../protocol/connection";
import type { HostMessage, RecordingState } from "../protocol/messages";
import { Observable } from "../protocol/observable";

/** The host's screen recording, which any paired device may start, pause and stop. */
export class Recording {
  readonly state = new Observable<RecordingState>({ status: "idle" });

  constructor(private connection: Connection) {
    connection.sessions.listen(() => this.state.set({ status: "idle" }));
    connection.messages.listen((message) => this.receive(message));
  }

  /** The host records the source that this device views. */
  start(sourceId: string) {
    this.connection.send({ type: "recording-start", sourceId });
  }

  pause() {
    this.connection.send({ type: "recording-pause" });
  }

  resume() {
    this.connection.send({ type: "recording-resume" });
  }

  stop() {
    this.connection.send({ type: "recording-stop" });
  }

  private receive(message: HostMessage) {
    if (message.type !== "recording-state") return;
    const { type: _, ...state } = message;
    this.state.set(state);
  }
}
