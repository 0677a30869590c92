import { readdirSync, readFileSync } from "node:fs";
import { startedBy } from "../../bench/support/processes";
import { figure, heading } from "../../bench/support/report";
import { expect, test } from "../e2e/support/fixtures";
import type { Host } from "../e2e/support/host";
import { penStroke } from "../e2e/support/pen";
import { Scene } from "../e2e/support/scene";
import { shareDisplay, videoRates } from "../e2e/support/stream";
import { until } from "../e2e/support/wait";
import { trend } from "./flat";

const ROUNDS = Number(process.env.VELNOR_SOAK_ROUNDS ?? 200);
/** Pools, caches and the heap's arenas fill during these. */
const WARM_UP_ROUNDS = Math.ceil(ROUNDS / 5);
/**
 * A sanitized run is there for the sanitizers' reports: it holds on to freed memory, its few slow rounds are too few to
 * tell a pool's threads from a trend, and it finds leaks by itself at exit.
 */
const IS_SANITIZED = process.env.ASAN_OPTIONS !== undefined;

/** The host's own figures, and the memory of the web processes that draw its pages (panels, overlays, windows). */
type Usage = { threads: number; descriptors: number; megabytes: number; pageMegabytes: number };

/**
 * How far the rounds after the warm-up may climb, from the median of their first quarter to that of their last. A leak of
 * one thread, descriptor or stroke a round climbs by three quarters of the number of rounds. The web processes free their
 * pages' garbage in bursts, once they pass a share of their memory limit, so theirs swings by tens of megabytes; a page
 * that stays behind each round climbs past that.
 */
const BOUNDS: Record<keyof Usage, number> = { threads: 3, descriptors: 4, megabytes: 16, pageMegabytes: 64 };

function residentMegabytes(pid: number): number {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0) / 1024;
  } catch {
    return 0; // It ended in between.
  }
}

function usage({ pid }: Host): Usage {
  return {
    threads: readdirSync(`/proc/${pid}/task`).length,
    descriptors: readdirSync(`/proc/${pid}/fd`).length,
    megabytes: residentMegabytes(pid),
    pageMegabytes: startedBy(pid, "WebKitWebProces").reduce((sum, page) => sum + residentMegabytes(page), 0),
  };
}

/** What the sanitizers and glibc print when they find a fault. */
const FAULTS = /ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: \w+Sanitizer|double free|corrupted/;

test("connecting, viewing, drawing, capturing and leaving costs nothing that lasts", async ({
  desktop,
  host,
  operator,
  tablet,
}) => {
  await Scene.show(desktop, { scrolling: true });
  await operator.invoke("set_drawing_enabled", { enabled: true });
  const display = await shareDisplay(operator);
  const address = tablet.page.url();
  const captureIds = async () => (await operator.invoke<{ id: string }[]>("captures_list")).map(({ id }) => id);
  const isOffline = async () => !(await operator.invoke<{ online: boolean }[]>("list_devices"))[0]!.online;
  const samples: Usage[] = [];

  const round = async (index: number) => {
    await tablet.page.goto(address);
    await tablet.tap(display);
    await videoRates(tablet, 5);
    await tablet.tap("Draw");
    await expect(tablet.page.getByRole("toolbar", { name: "Drawing" })).toBeVisible();
    await penStroke(tablet.page);
    await tablet.receive({ type: "draw-ops" });
    const before = new Set(await captureIds());
    await tablet.tap("Capture");
    const id = await until("the round's capture", async () => (await captureIds()).find((id) => !before.has(id)));
    // The stroke comes off again, so that the screen looks the same each round.
    await tablet.page.getByRole("button", { name: "Undo" }).click();
    await tablet.receive({ type: "draw-ops" });
    // Every fourth leaves in mid-stream, so that its session is parked and then expires.
    if (index % 4 !== 0) await tablet.tap("Back");
    await tablet.page.goto("about:blank");
    // Sampled once the round's work is over: the session gone, the capture's text read and the threads steady.
    await until("the session to end", isOffline);
    await until("the capture's text to be read", () => new RegExp(`capture ${id}: (not )?read`).test(host.log));
    samples.push(await steady());
    const { threads, descriptors, megabytes, pageMegabytes } = samples.at(-1)!;
    console.log(
      `round ${index + 1}: ${threads} threads, ${descriptors} descriptors, ${megabytes.toFixed(1)} MB, ` +
        `pages ${pageMegabytes.toFixed(1)} MB`,
    );
    expect(host.log, "a fault in the program's log").not.toMatch(FAULTS);
  };
  const steady = async () => {
    let last = usage(host);
    const isSteady = () => last.threads === (last = usage(host)).threads;
    await until("its threads to end", () => isSteady() && isSteady(), { intervalMs: 500 });
    return last;
  };

  for (let index = 0; index < ROUNDS; index++) await round(index);

  heading(
    `${ROUNDS} rounds; flat: after ${WARM_UP_ROUNDS} rounds of warm-up, the median of the last quarter of the rounds ` +
      "is at most the bound above that of the first",
  );
  const climbs: string[] = [];
  for (const name of ["threads", "descriptors", "megabytes", "pageMegabytes"] as const) {
    const { rise, early, late, low, high } = trend(samples.slice(WARM_UP_ROUNDS).map((sample) => sample[name]));
    const judged = !IS_SANITIZED;
    const flat = rise <= BOUNDS[name];
    const verdict = !judged ? "not judged under a sanitizer" : flat ? "flat" : "CLIMBS";
    figure(`${name}: rise (bound ${BOUNDS[name]})`, rise, "", verdict);
    figure(`${name}: medians of the first and the last quarter`, early, "", `${late.toFixed(1)}`);
    figure(`${name}: lowest and highest after the warm-up`, low, "", `${high.toFixed(1)}`);
    if (judged && !flat) climbs.push(name);
  }
  expect(climbs, "figures that climb").toEqual([]);
});
