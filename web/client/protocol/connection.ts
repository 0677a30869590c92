import {
  PROTOCOL_VERSION,
  type AuthRejectReason,
  type ClientMessage,
  type Credential,
  type DrawMessage,
  type HostMessage,
  type InputMessage,
  type PairRejectReason,
} from "./messages";
import { Emitter, Observable } from "./observable";
import { Peer } from "./peer";
import { HostSocket } from "./socket";

export type Refusal = AuthRejectReason | PairRejectReason | "network-disallowed" | "damaged-link";

export type Phase =
  | { name: "connecting" | "unreachable" | "pairing" | "awaiting-approval" | "admitted" | "resuming" }
  /** Only a pairing code helps. */
  | { name: "unpaired"; why?: Refusal }
  /** Trying again may help. */
  | { name: "refused"; why: Refusal };

/** Keeps this device's credential for a host. */
export interface Keyring {
  get(hostId: string): Credential | undefined;
  set(hostId: string, credential: Credential | undefined): void;
}

const PING_INTERVAL_MS = 1000;
/** The host answers a ping at once: this much silence means that the link is down, or as good as down. */
const SILENCE_DOUBTED_MS = 3000;
/** The socket is given up later, as a new one may arrive before the host has noticed that the old one is gone. */
const SILENCE_TOLERATED_MS = 11000;
const WORTHLESS_CREDENTIAL: Refusal[] = ["unknown-client", "revoked", "bad-token"];

/** A session with the host: it pairs, authenticates, resumes, and carries messages either way. */
export class Connection {
  readonly phase = new Observable<Phase>({ name: "connecting" });
  /** The host has not been heard for a while, or the device has lost its network: what is sent now may not arrive. */
  readonly stalled = new Observable(false);
  readonly hostName = new Observable("");
  readonly messages = new Emitter<HostMessage>();
  /** The host admitted a new session, which knows nothing of the last. A resumed one is not announced. */
  readonly sessions = new Emitter();
  readonly tracks = new Emitter<MediaStreamTrack>();
  readonly peerFailures = new Emitter();
  /** A code that was not needed, as the device turned out to be paired already. */
  readonly spareCodes = new Emitter<string>();

  private socket: HostSocket;
  private peer = new Peer({
    signal: (signal) => this.send(signal),
    message: (message) => this.receive(message),
    track: (track) => this.tracks.emit(track),
    failed: () => this.peerFailures.emit(),
  });
  private hostId = "";
  private code?: string;
  private lastHeardMs = performance.now();

  constructor(
    url: string,
    private keyring: Keyring,
    public deviceName: string,
  ) {
    this.socket = new HostSocket(url, { message: (message) => this.receive(message), lost: () => this.lost() });
    setInterval(() => this.ping(), PING_INTERVAL_MS);
    addEventListener("offline", () => this.phase.value.name === "admitted" && this.stalled.set(true));
  }

  /** Connects with the kept credential, or pairs with `code` when there is none that works. */
  start(code?: string) {
    this.code = code;
    this.phase.set({ name: code ? "pairing" : "connecting" });
    this.socket.start();
  }

  send(message: ClientMessage) {
    // The host drops its peer at this one, so ours must not swallow what follows.
    if (message.type === "select-source") this.peer.close();
    this.socket.send(message);
  }

  /** This device's camera for the host, until it is taken back with none. */
  setCamera(track: MediaStreamTrack | undefined) {
    this.peer.setCamera(track);
  }

  /** Input and drawing take the data channel, where they don't queue behind anything else. */
  sendInput(message: InputMessage | DrawMessage) {
    if (this.phase.value.name === "admitted" && !this.peer.send("input", message)) this.socket.send(message);
  }

  private receive(message: HostMessage) {
    this.lastHeardMs = performance.now();
    if (this.stalled.value) this.stalled.set(false);
    switch (message.type) {
      case "welcome":
        this.hostId = message.hostId;
        this.hostName.set(message.hostName);
        this.socket.resumeToken = undefined;
        this.peer.reset();
        return this.introduce();
      case "pair-result":
        this.code = undefined;
        if (!message.grant) return this.end({ name: "unpaired", why: message.reason });
        this.keyring.set(this.hostId, { clientId: message.grant.clientId, token: message.grant.token });
        return this.introduce();
      case "auth-result":
        if (message.status === "pending") return this.phase.set({ name: "awaiting-approval" });
        return message.status === "admitted" ? this.admitted() : this.rejected(message.reason ?? "connect-denied");
      case "resume-token":
        this.socket.resumeToken = message.token;
        return;
      case "resumed":
        return this.phase.set({ name: "admitted" });
      case "network-disallowed":
        return this.end({ name: "refused", why: message.type });
      case "webrtc-offer":
      case "webrtc-ice":
        return void this.peer.accept(message);
      case "source-error":
        this.peer.close();
    }
    this.messages.emit(message);
  }

  private introduce() {
    const credential = this.keyring.get(this.hostId);
    if (credential) this.send({ type: "auth", ...credential, protocolVersion: PROTOCOL_VERSION });
    else if (this.code) this.send({ type: "pair-request", code: this.code, name: this.deviceName });
    else this.end({ name: "unpaired" });
  }

  private admitted() {
    if (this.code) this.spareCodes.emit(this.code);
    this.code = undefined;
    this.phase.set({ name: "admitted" });
    this.sessions.emit();
  }

  private rejected(why: AuthRejectReason) {
    if (!WORTHLESS_CREDENTIAL.includes(why)) return this.end({ name: "refused", why });
    this.keyring.set(this.hostId, undefined);
    if (this.code) this.start(this.code);
    else this.end({ name: "unpaired", why });
  }

  private end(phase: Phase) {
    this.socket.stop();
    this.peer.reset();
    this.phase.set(phase);
  }

  private lost() {
    this.stalled.set(false);
    const wasAdmitted = ["admitted", "resuming"].includes(this.phase.value.name);
    this.phase.set({ name: wasAdmitted ? "resuming" : "unreachable" });
  }

  /** A network that vanishes closes no socket, so silence has to be noticed. */
  private ping() {
    if (this.phase.value.name !== "admitted") return;
    const silentMs = performance.now() - this.lastHeardMs;
    if (silentMs > SILENCE_DOUBTED_MS && !this.stalled.value) this.stalled.set(true);
    if (silentMs > SILENCE_TOLERATED_MS) this.socket.drop();
    else this.send({ type: "ping", id: "", ts: Date.now() });
  }
}
