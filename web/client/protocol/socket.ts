import type { ClientMessage, HostMessage } from "./messages";

export interface SocketListener {
  message(message: HostMessage): void;
  /** The socket was lost, and another is on its way. */
  lost(): void;
}

const RETRY_DELAYS_MS = [100, 300, 1000, 1000, 2000];
const SLOWEST_RETRY_MS = 3000;
const CONNECT_TIMEOUT_MS = 4000;

/** The WebSocket to the host. Once started, it reconnects by itself until it is stopped. */
export class HostSocket {
  /** Lets the next socket continue the session. */
  resumeToken?: string;

  private socket?: WebSocket;
  private timer?: ReturnType<typeof setTimeout>;
  private failures = 0;

  constructor(
    private url: string,
    private listener: SocketListener,
  ) {}

  /** Starts over with a new session. */
  start() {
    this.resumeToken = undefined;
    this.failures = 0;
    this.connect();
  }

  stop() {
    clearTimeout(this.timer);
    if (!this.socket) return;
    this.socket.onmessage = this.socket.onclose = null;
    this.socket.close();
    this.socket = undefined;
  }

  /** Gives the socket up for lost. */
  drop() {
    this.stop();
    this.timer = setTimeout(() => this.connect(), RETRY_DELAYS_MS[this.failures++] ?? SLOWEST_RETRY_MS);
    this.listener.lost();
  }

  /** What is sent while there is no socket is dropped: stale input is worse than none. */
  send(message: ClientMessage) {
    if (this.socket?.readyState === WebSocket.OPEN) this.socket.send(JSON.stringify(message));
  }

  private connect() {
    this.stop();
    this.socket = new WebSocket(this.resumeToken ? `${this.url}?resume=${this.resumeToken}` : this.url);
    this.timer = setTimeout(() => this.drop(), CONNECT_TIMEOUT_MS);
    this.socket.onclose = () => this.drop();
    this.socket.onmessage = ({ data }) => {
      clearTimeout(this.timer);
      this.failures = 0;
      this.listener.message(JSON.parse(data));
    };
  }
}
