import { expect, test } from "@playwright/test";
import { clock, countdown } from "../../web/pages/ui/text";

test("times read as minutes and seconds, with hours past an hour; a countdown rounds up, a clock down", () => {
  const clocks: [number, string][] = [
    [0, "0:00"],
    [59.6, "0:59"],
    [65, "1:05"],
    [3599, "59:59"],
    [3725, "1:02:05"],
    [-1, "0:00"],
    [Number.NaN, "0:00"],
  ];
  for (const [seconds, shown] of clocks) expect(clock(seconds), String(seconds)).toBe(shown);
  const countdowns: [number, string][] = [
    [0, "0:00"],
    [1, "0:01"],
    [125_000, "2:05"],
    [-500, "0:00"],
  ];
  for (const [milliseconds, shown] of countdowns) expect(countdown(milliseconds), String(milliseconds)).toBe(shown);
});
