import { expect, type Page } from "@playwright/test";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";

// The program's pages as it embeds them, in Chromium, behind a bridge of the same shape as the host's:
// `window.velnor.invoke(name, argsJson)` answers JSON text, and events arrive as "velnor-event".

export const PAGES = fileURLToPath(new URL("../../build/release/pages/", import.meta.url));
export const ORIGIN = "http://velnor-page.test";

interface Call {
  name: string;
  args: Record<string, unknown>;
}

declare global {
  interface Window {
    calls: Call[];
    /** The events that the page has named to the host, in the order that it named them. */
    named: string[];
    answers: Record<string, unknown>;
    /** Commands that answer only after this many milliseconds, as a busy host does. */
    slow?: Record<string, number>;
  }
}

export async function open(page: Page, file: string, label: string, answers: Record<string, unknown> = {}) {
  expect(existsSync(`${PAGES}${file}`), `${file} is built`).toBe(true);
  await page.addInitScript((given) => {
    window.calls = [];
    window.named = [];
    window.answers = given;
    // As the host does, what comes before the page's scripts run is kept for them.
    const early: unknown[] = [];
    const keep = ({ detail }: CustomEvent) => early.push(detail);
    window.addEventListener("velnor-event", keep);
    Object.defineProperty(window, "velnor", {
      value: Object.freeze({
        hear: (names: readonly string[]) => window.named.push(...names),
        takeEarly: () => {
          window.removeEventListener("velnor-event", keep);
          return early.splice(0);
        },
        invoke: (name: string, args: string) => {
          window.calls.push({ name, args: JSON.parse(args) });
          const answer = JSON.stringify(window.answers[name] ?? null);
          const ms = window.slow?.[name];
          return ms ? new Promise((answered) => setTimeout(() => answered(answer), ms)) : Promise.resolve(answer);
        },
      }),
    });
  }, answers);
  const requests: string[] = [];
  page.on("request", (request) => requests.push(request.url()));
  await page.route(`${ORIGIN}/**`, (route) =>
    route.fulfill({ path: `${PAGES}${new URL(route.request().url()).pathname.slice(1)}` }),
  );
  await page.goto(`${ORIGIN}/${file}?label=${encodeURIComponent(label)}`);
  return requests;
}

export const send = (page: Page, name: string, payload: unknown) =>
  page.evaluate(
    ([name, payload]) => {
      window.dispatchEvent(new CustomEvent("velnor-event", { detail: { name, payload } }));
    },
    [name, payload] as const,
  );

export const calls = (page: Page, name: string) =>
  page.evaluate((name) => window.calls.filter((call) => call.name === name).map((call) => call.args), name);
