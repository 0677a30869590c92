import { build, type Rollup } from "vite";
import type { ClientMessage, HostSignal } from "../../../web/client/protocol/messages";
import type { Peer } from "../../../web/client/protocol/peer";
import type { Cloud } from "./cloud";
import { ROOT } from "./desktop";
import type { Tablet } from "./tablet";
import { until } from "./wait";

declare global {
  interface Window {
    protocol: { Peer: typeof Peer };
    remote: Peer;
    toRelay(payload: string): Promise<void>;
  }
}

async function bundlePeer(): Promise<string> {
  const lib = { entry: `${ROOT}web/client/protocol/peer.ts`, name: "protocol", formats: ["iife" as const] };
  const built = await build({ configFile: false, logLevel: "warn", build: { lib, write: false } });
  return (built as Rollup.RollupOutput[])[0]!.output[0].code;
}

/** Runs in the page. */
function showWhatArrives() {
  const video = document.body.appendChild(document.createElement("video"));
  Object.assign(video, { autoplay: true, muted: true });
  window.remote = new window.protocol.Peer({
    signal: (message) => void window.toRelay(JSON.stringify(message)),
    track: (track) => track.kind === "video" && (video.srcObject = new MediaStream([track])),
    message() {},
    failed() {},
  });
}

/** A tablet that knows the host only through the relay, as in the cloud's web app. */
export class Remote {
  /** The type of each message that the relay has carried to it. */
  readonly relayed = new Set<string>();
  dropped = false;

  private constructor(readonly tablet: Tablet) {}

  static async join(tablet: Tablet, cloud: Cloud, peer: string): Promise<Remote> {
    const remote = new Remote(tablet);
    const { page } = tablet;
    await page.goto("data:text/html,<body>");
    await page.exposeFunction("toRelay", (payload: string) => cloud.tellHost({ type: "signal", peer, payload }));
    await page.addScriptTag({ content: await bundlePeer() });
    await page.evaluate(showWhatArrives);

    cloud.onEnvelope = (envelope) => {
      if (envelope.type === "drop-peer") return void (remote.dropped = true);
      const signal = JSON.parse(envelope.payload) as HostSignal;
      remote.relayed.add(signal.type);
      // The test may end while a signal is on its way.
      page.evaluate((carried) => void window.remote.accept(carried), signal).catch(() => {});
    };
    await cloud.tellHost({ type: "peer-joined", peer });
    return remote;
  }

  /** Waits for the control channel to open. */
  async send(message: ClientMessage): Promise<void> {
    const offer = (json: string) => window.remote.send("control", JSON.parse(json));
    await until("the control channel", () => this.tablet.page.evaluate(offer, JSON.stringify(message)));
  }
}
