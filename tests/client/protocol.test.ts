import { expect, test } from "@playwright/test";
import { Reassembler, toFrames } from "../../web/client/protocol/framing";
import { parseLink } from "../../web/client/protocol/links";

test("a long text is framed within the limit, between characters, and joined again", () => {
  const text = "日".repeat(10_000) + "😀".repeat(10_000);
  const frames = toFrames(7, text);
  for (const { data } of frames) {
    expect(Buffer.byteLength(data)).toBeLessThanOrEqual(16384);
    expect(Buffer.from(data).toString()).toBe(data);
  }
  const reassembler = new Reassembler();
  expect(frames.map((frame) => reassembler.push(frame)).filter(Boolean)).toEqual([text]);
});

test("links are read, and a damaged one is told from none", () => {
  const encode = (payload: unknown) => Buffer.from(JSON.stringify(payload)).toString("base64url");
  const launch = { clientId: "c", token: "t", sourceId: "display:1", mode: "view" };
  expect(parseLink(`#pair=${encode({ code: "ABCD2345", hostName: "Büro ???>>>" })}`)).toEqual({
    kind: "pair",
    code: "ABCD2345",
  });
  expect(parseLink(`#agent=${encode(launch)}`)).toEqual({ kind: "agent", launch });
  expect(parseLink("#other")).toBeUndefined();
  for (const damaged of ["#pair=", "#pair=eyJj", `#pair=${encode(null)}`, `#agent=${encode({ code: "x" })}`]) {
    expect(parseLink(damaged)).toEqual({ kind: "damaged" });
  }
});
