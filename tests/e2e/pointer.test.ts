// The pointer as the operator sets it for captures and recordings.

import type { Catalog, CursorStyle } from "../../web/pages/host/api/pointer";
import { expect, test } from "./support/fixtures";

test("the pointer page shows every texture and keeps the style that is chosen", async ({ desktop, operator }) => {
  const { nominalHeight, textures } = await operator.invoke<Catalog>("cursor_textures");
  expect(nominalHeight).toBe(20);
  expect(textures.map(({ id }) => id)).toEqual([
    "captured",
    "black",
    "white",
    "amber",
    "red",
    "green",
    "blue",
    "arrowhead",
  ]);
  expect(textures.at(-1)).toEqual({ id: "arrowhead", label: "Arrowhead", sprite: null, pointer: "arrowhead" });
  expect(await operator.invoke<Catalog>("cursor_textures", { texture: "purple" })).toEqual({
    nominalHeight: 20,
    textures: [],
  });

  const style = () => operator.invoke<CursorStyle>("get_cursor_capture");
  await operator.click("Pointer");
  await expect.poll(() => operator.page.evaluate(() => document.querySelectorAll(".texture img").length)).toBe(7);
  await operator.click("Red");
  await expect.poll(style).toEqual({ off: false, texture: "red", size: 1, opacity: 1 });
  await expect.poll(() => operator.text('[aria-label="Texture"] [aria-checked="true"] .texture-label')).toBe("Red");
  await expect
    .poll(() => operator.page.evaluate(() => document.querySelector<HTMLImageElement>(".pointer-preview img")?.src))
    .toBe(textures.find(({ id }) => id === "red")?.sprite?.png);

  await operator.click("Draw the pointer");
  await expect.poll(style).toEqual({ off: true, texture: "red", size: 1, opacity: 1 });
  await expect.poll(() => operator.text('[aria-label="Preview"]')).toBe("No pointer is drawn");

  // A slider tells the host once it is let go.
  await operator.click("Draw the pointer");
  await operator.slide("Size", 2.5);
  await expect.poll(style).toEqual({ off: false, texture: "red", size: 2.5, opacity: 1 });
  expect(await operator.text(".slider output")).toBe("2.5×\n100%");
  await desktop.screenshot(test.info().outputPath("pointer-settings.png"));
});
