import type { Connection } from "../protocol/connection";
import { Observable } from "../protocol/observable";
import { Access } from "./access";

export interface WebcamState {
  on: boolean;
  /** Why the camera could not be opened. */
  problem?: string;
}

/** This device's camera, offered to the computer as its webcam. The host decides, for each picture, whether it uses it. */
export class Webcam {
  readonly state = new Observable<WebcamState>({ on: false });
  readonly access: Access;
  private track?: MediaStreamTrack;

  constructor(private connection: Connection) {
    this.access = new Access(connection, "camera");
    // A new session knows nothing of the camera that was on.
    connection.sessions.listen(() => {
      if (this.track) this.connection.send({ type: "camera-active", on: true });
    });
  }

  /** Some browsers offer cameras only to pages served securely. */
  static get supported() {
    return typeof navigator.mediaDevices?.getUserMedia === "function";
  }

  async setOn(on: boolean) {
    if (on === this.state.value.on) return;
    if (!on) return this.stop();
    this.state.set({ on: true });
    try {
      const stream = await navigator.mediaDevices.getUserMedia({
        video: { width: { ideal: 1280 }, height: { ideal: 720 }, frameRate: { ideal: 30 } },
        audio: false,
      });
      const [track] = stream.getVideoTracks();
      if (!track || !this.state.value.on) return stream.getTracks().forEach((each) => each.stop());
      this.track = track;
      track.onended = () => this.stop();
      this.connection.setCamera(track);
      this.connection.send({ type: "camera-active", on: true });
      this.access.used();
    } catch (error) {
      this.state.set({ on: false, problem: error instanceof Error ? error.message : String(error) });
    }
  }

  private stop() {
    const had = this.track;
    this.track?.stop();
    this.track = undefined;
    this.connection.setCamera(undefined);
    this.state.set({ on: false });
    if (had) this.connection.send({ type: "camera-active", on: false });
  }
}
