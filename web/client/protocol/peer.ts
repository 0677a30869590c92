import { Reassembler, toFrames } from "./framing";
import type { ClientMessage, ClientSignal, HostMessage, HostSignal } from "./messages";

export type ChannelLabel = "input" | "sync" | "control" | "term";

export interface PeerListener {
  /** An answer or a candidate, to be carried to the host outside WebRTC. */
  signal(message: ClientSignal): void;
  message(message: HostMessage): void;
  track(track: MediaStreamTrack): void;
  failed(): void;
}

/** The media ids of the offer's sections in which the host only receives: where this device's camera may go. */
export function receivingMids(sdp: string): string[] {
  return sdp
    .split(/\r?\nm=/)
    .slice(1)
    .filter((section) => section.startsWith("video") && /\r?\na=recvonly/.test(section))
    .flatMap((section) => section.match(/\r?\na=mid:(\S+)/)?.[1] ?? []);
}

/** Some browsers are built without it, such as WebKitGTK as Debian ships it. */
export const hasWebRtc = () => typeof RTCPeerConnection !== "undefined";

/** The WebRTC side of a session. The host makes a new peer, with a higher epoch, whenever the stream changes. */
export class Peer {
  private current?: { connection: RTCPeerConnection; epoch: number; offered: Promise<void>; markOffered(): void };
  private lastEpoch = -1;
  private channels = new Map<string, RTCDataChannel>();
  private nextId = 0;
  /** This device's camera, sent to each new peer in the section that the host keeps for it. */
  private camera?: MediaStreamTrack;

  constructor(
    private listener: PeerListener,
    private configuration: RTCConfiguration = {},
  ) {}

  get connection(): RTCPeerConnection | undefined {
    return this.current?.connection;
  }

  async accept(signal: HostSignal) {
    // Without it there is no picture, and the rest takes the socket.
    if (!hasWebRtc()) return;
    const epoch = signal.epoch ?? Math.max(this.lastEpoch, 0);
    if (epoch > this.lastEpoch) this.open(epoch);
    const peer = this.current;
    if (peer?.epoch !== epoch) return;
    if (signal.type === "webrtc-ice") {
      // Candidates may overtake their offer. One that can't be used is no failure: there are others.
      await peer.offered;
      await peer.connection.addIceCandidate(signal).catch(() => {});
      return;
    }
    try {
      await peer.connection.setRemoteDescription({ type: "offer", sdp: signal.sdp });
      peer.markOffered();
      await this.offerCamera(peer.connection, signal.sdp);
      await peer.connection.setLocalDescription();
      this.listener.signal({ type: "webrtc-answer", sdp: peer.connection.localDescription!.sdp, epoch });
    } catch {
      if (peer === this.current) this.listener.failed();
    }
  }

  /** Sends the camera, or stops sending it, without a new offer. */
  setCamera(track: MediaStreamTrack | undefined) {
    this.camera = track;
    const connection = this.current?.connection;
    for (const transceiver of connection ? this.cameraTransceivers(connection) : []) {
      void transceiver.sender.replaceTrack(track ?? null).catch(() => {});
    }
  }

  /** The host's offer always has a place for the camera: it is taken for sending, with or without a track. */
  private async offerCamera(connection: RTCPeerConnection, offer: string) {
    const mids = receivingMids(offer);
    for (const transceiver of connection.getTransceivers()) {
      if (transceiver.mid === null || !mids.includes(transceiver.mid)) continue;
      transceiver.direction = "sendonly";
      await transceiver.sender.replaceTrack(this.camera ?? null);
    }
  }

  private cameraTransceivers(connection: RTCPeerConnection) {
    const mids = receivingMids(connection.remoteDescription?.sdp ?? "");
    return connection.getTransceivers().filter(({ mid }) => mid !== null && mids.includes(mid));
  }

  /** False when that channel is not open. */
  send(label: ChannelLabel, message: ClientMessage): boolean {
    const channel = this.channels.get(label);
    if (channel?.readyState !== "open") return false;
    for (const frame of toFrames(this.nextId++ >>> 0, JSON.stringify(message))) channel.send(JSON.stringify(frame));
    return true;
  }

  /** Late signals of the closed peer are ignored. */
  close() {
    this.current?.connection.close();
    this.current = undefined;
    this.channels.clear();
  }

  /** For a new session, whose epochs start again. */
  reset() {
    this.close();
    this.lastEpoch = -1;
  }

  private open(epoch: number) {
    this.close();
    const connection = new RTCPeerConnection(this.configuration);
    let markOffered = () => {};
    const offered = new Promise<void>((resolve) => (markOffered = resolve));
    this.current = { connection, epoch, offered, markOffered };
    this.lastEpoch = epoch;

    connection.ontrack = ({ track }) => this.listener.track(track);
    connection.ondatachannel = ({ channel }) => this.adopt(channel);
    connection.onicecandidate = ({ candidate: found }) => {
      if (!found?.candidate) return;
      const { candidate, sdpMLineIndex } = found;
      this.listener.signal({ type: "webrtc-ice", candidate, sdpMLineIndex: sdpMLineIndex ?? 0, epoch });
    };
    connection.onconnectionstatechange = () => {
      if (connection.connectionState === "failed") this.listener.failed();
    };
  }

  private adopt(channel: RTCDataChannel) {
    const reassembler = new Reassembler();
    this.channels.set(channel.label, channel);
    channel.onmessage = ({ data }) => {
      const text = reassembler.push(JSON.parse(data));
      if (text !== undefined) this.listener.message(JSON.parse(text));
    };
  }
}
