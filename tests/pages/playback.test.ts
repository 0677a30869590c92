import { expect, test } from "@playwright/test";
import { lapseAt, marksOf, type Segment } from "../../web/pages/capture/playback";

test("a recording's pauses and time-lapses fall where its video shows them", () => {
  const play = (start_secs: number, end_secs: number | null): Segment => ({ kind: "play", start_secs, end_secs });
  const cases: [string, Segment[], number, ReturnType<typeof marksOf>][] = [
    ["all played", [play(0, 10)], 10, []],
    ["nothing recorded", [], 0, []],
    [
      "a pause takes no video",
      [play(0, 4), { kind: "pause", start_secs: 4, end_secs: 30 }, play(30, 32)],
      32,
      [{ kind: "pause", from: 4, to: 4, speed: 1 }],
    ],
    [
      "eight seconds at four times are two",
      [play(0, 2), { kind: "timelapse", start_secs: 2, end_secs: 10, speed: 4 }, play(10, 11)],
      11,
      [{ kind: "timelapse", from: 2, to: 4, speed: 4 }],
    ],
    [
      "a span still open ends with the recording",
      [{ kind: "timelapse", start_secs: 0, end_secs: null, speed: 2 }],
      6,
      [{ kind: "timelapse", from: 0, to: 3, speed: 2 }],
    ],
    [
      "an end before its start, and a speed of 0, don't run time backwards or divide by nothing",
      [
        { kind: "timelapse", start_secs: 5, end_secs: 3, speed: 0 },
        { kind: "timelapse", start_secs: 5, end_secs: 5.001, speed: 0 },
      ],
      6,
      [
        { kind: "timelapse", from: 0, to: 0, speed: 0.001 },
        { kind: "timelapse", from: 0, to: expect.closeTo(1, 5) as unknown as number, speed: 0.001 },
      ],
    ],
  ];
  for (const [name, segments, end, marks] of cases) expect(marksOf(segments, end), name).toEqual(marks);

  const marks = marksOf([play(0, 2), { kind: "timelapse", start_secs: 2, end_secs: 10, speed: 4 }, play(10, 11)], 11);
  expect([1.9, 2, 3.9, 4].map((time) => lapseAt(marks, time)?.speed)).toEqual([undefined, 4, 4, undefined]);
});
