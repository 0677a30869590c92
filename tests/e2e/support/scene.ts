import { spawn, type ChildProcess } from "node:child_process";
import { createInterface } from "node:readline";
import { ROOT, terminate, type Desktop } from "./desktop";

export type Rgb = [number, number, number];
/** In fractions of a picture. */
export type Spot = [number, number];

/** The middle of a row of the scene's left column. */
const row = (index: number): Spot => [1 / 24, (index + 0.5) / 7];

/** Black at first. Each click on the scene flips it. */
export const PATCH = row(0);
export const COLOURS: Rgb[] = [
  [0xff, 0x00, 0x00],
  [0x00, 0xff, 0x00],
  [0x00, 0x00, 0xff],
  [0xff, 0x80, 0x00],
  [0x30, 0xa0, 0xc0],
  [0x80, 0x80, 0x80],
];
export const COLOUR_SPOTS = COLOURS.map((_, index) => row(index + 1));
/** From here to the right edge there is only black text on white. */
export const TEXT_LEFT = 1 / 12;

export interface SceneOptions {
  scrolling?: boolean;
  /** Only white, and with a title also without a frame. */
  plain?: boolean;
  /** x, y, width and height. The default is the whole of the first display. */
  bounds?: number[];
  /** Makes it an ordinary window. Without one it lies over everything. */
  title?: string;
}

/** A window with known contents: see scene.cpp. */
export class Scene {
  private constructor(
    private readonly process: ChildProcess,
    readonly window: string,
  ) {}

  static async show(desktop: Desktop, options: SceneOptions = {}): Promise<Scene> {
    const { scrolling, plain, bounds = [0, 0, 1920, 1080], title } = options;
    const args = [
      scrolling ? "scrolling" : plain ? "plain" : "still",
      ...bounds.map(String),
      ...(title ? [title] : []),
    ];
    const process = spawn(`${ROOT}build/release/bin/scene`, args, { env: desktop.env });
    for await (const window of createInterface(process.stdout)) return new Scene(process, window);
    throw new Error("the scene did not appear");
  }

  get sourceId(): string {
    return `window:${this.window}`;
  }

  close(): Promise<void> {
    return terminate(this.process);
  }
}
