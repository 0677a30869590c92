import { copyFileSync, readFileSync } from "node:fs";
import { expect, test } from "./support/fixtures";

/** Width and height from the PNG's header. */
const pngSize = (path: string) => {
  const header = readFileSync(path).subarray(16, 24);
  return [header.readUInt32BE(0), header.readUInt32BE(4)];
};

interface Source {
  id: string;
}
interface Capture {
  id: string;
  path: string;
  revision: number;
}
interface Region {
  id: string;
}
interface Edit {
  width: number;
  height: number;
  crop: { x: number; y: number; width: number; height: number } | null;
  regions: Region[];
  raster: { width: number; height: number } | null;
  draft: boolean;
  unsaved: boolean;
}

test("a screenshot is opened for editing, cropped again and published", async ({ operator, desktop }, info) => {
  const { available } = await operator.invoke<{ available: Source[] }>("list_capture_sources");
  const display = available.find((source) => source.id.startsWith("display:"))!.id;
  await operator.invoke("captures_begin_capture", {});
  await operator.invoke("captures_finish_capture", {
    source: display,
    region: { x: 0.25, y: 0.25, width: 0.5, height: 0.5 },
  });
  const captures = async () => (await operator.invoke<{ captures: Capture[] }>("captures_get_state")).captures;
  await expect.poll(async () => (await captures()).length).toBe(1);
  const shot = (await captures())[0]!;
  expect(pngSize(shot.path)).toEqual([960, 540]);

  const edit = await operator.invoke<Edit>("capture_edit_open", { captureId: shot.id });
  expect([edit.width, edit.height]).toEqual([1920, 1080]);
  expect(edit.crop).toEqual({ x: 0.25, y: 0.25, width: 0.5, height: 0.5 });
  expect(edit.regions[0]?.id).toBe("original");
  expect(edit.raster).toEqual(expect.objectContaining({ width: 320, height: 180 }));
  expect(edit.draft || edit.unsaved).toBe(false);

  await operator.invoke("capture_edit_save", {
    captureId: shot.id,
    submission: {
      crop: { x: 0, y: 0, width: 0.5, height: 0.5 },
      mosaics: [
        {
          id: "m",
          quad: [
            [230, 105],
            [470, 105],
            [470, 210],
            [230, 210],
          ],
          cell: 8,
        },
      ],
    },
  });
  const saved = (await captures())[0]!;
  expect(pngSize(saved.path)).toEqual([960, 540]);
  expect(saved.revision).not.toBe(shot.revision);
  expect((await operator.invoke<Edit>("capture_edit_open", { captureId: shot.id })).crop).toEqual({
    x: 0,
    y: 0,
    width: 0.5,
    height: 0.5,
  });
  copyFileSync(saved.path, info.outputPath("published.png"));
  await desktop.screenshot(info.outputPath("after-save.png"));

  await expect(operator.invoke("capture_edit_save", { captureId: "../x", submission: {} })).rejects.toThrow(
    "invalid capture id: ../x",
  );
  await expect(operator.invoke("capture_edit_open", { captureId: "20260101-000000-nobody" })).rejects.toThrow(
    "no such capture: 20260101-000000-nobody",
  );
});
