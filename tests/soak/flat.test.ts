import { expect, test } from "@playwright/test";
import { trend } from "./flat";

const rounds = (count: number, figure: (round: number) => number) => Array.from({ length: count }, (_, i) => figure(i));

test("a figure's rise counts what stays, not what comes and goes", () => {
  const cases: [string, number[], number][] = [
    ["steady", rounds(160, () => 73), 0],
    ["one more thread a round", rounds(160, (i) => 73 + i), 120],
    ["a pool's threads seen every fourth round", rounds(160, (i) => (i % 4 === 0 ? 88 : 73)), 0],
    ["seen more often later on", rounds(160, (i) => (i % (i < 40 ? 10 : 4) === 0 ? 88 : 73)), 0],
    ["a step that stays", rounds(160, (i) => (i < 80 ? 400 : 430)), 30],
    ["a step that goes again", rounds(160, (i) => (i >= 60 && i < 100 ? 430 : 400)), 0],
  ];
  for (const [name, samples, rise] of cases) expect(trend(samples).rise, name).toBe(rise);
});
