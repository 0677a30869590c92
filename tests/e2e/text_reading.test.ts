import { copyFile, readFile } from "node:fs/promises";
import { showPage } from "./support/browser";
import { openCrop } from "./support/crop";
import { expect, test } from "./support/fixtures";
import { until } from "./support/wait";

const TERMINAL = ["ls -la /var/log", "total 2048 in 12 folders", "make test"];
const PAGE = ["Recent captures", "Open the capture window", "Delete the selected video"];
/** The Settings window's menu bar, which is the window's own rather than its page's. */
const MENUS = ["Velnor", "File", "Edit", "View", "Window"];

interface Line {
  text: string;
  confidence: number;
  bbox: number[];
}

const words = (text: string) => text.split(/\s+/).filter(Boolean);

test("a screenshot of the dark Settings window, a terminal and a light page keeps the text a person reads there, and nothing else", async ({
  desktop,
  host,
  operator,
  launchOptions,
}, info) => {
  // Light text on black, its first line just under the window's title bar.
  const script = TERMINAL.map((line) => `echo '${line}'`).join("; ");
  const terminal = [
    "-geometry",
    "70x12+1000+600",
    "-bg",
    "black",
    "-fg",
    "#cccccc",
    "-fa",
    "DejaVu Sans Mono",
    "-fs",
    "12",
  ];
  desktop.launch("xterm", ...terminal, "-T", "Terminal", "-e", "sh", "-c", `${script}; exec sleep 600`);
  await until("the terminal", () => desktop.findWindow("Terminal"));
  const html = `<title>Light</title><body style="font: 16px sans-serif; color: #1a1a1a">${PAGE.map((line) => `<p>${line}</p>`).join("")}</body>`;
  const { browser } = await showPage(desktop, launchOptions, html, [1000, 60, 700, 400]);
  try {
    const sections = await operator.page.evaluate(() =>
      [...document.querySelectorAll("nav[aria-label=Sections] a, nav[aria-label=Sections] button")].map((item) =>
        (item as HTMLElement).innerText.trim(),
      ),
    );
    const settings = await operator.page.evaluate(() => document.body.innerText);
    expect(sections.length).toBeGreaterThan(5);

    await openCrop(operator, desktop);
    const { available } = await operator.invoke<{ available: { id: string }[] }>("list_capture_sources");
    const display = available.map(({ id }) => id).find((id) => id.startsWith("display:"))!;
    await operator.switchToPage("crop.html");
    expect(await operator.invoke("captures_finish_capture", { source: display })).toBeNull();
    await operator.switchToPage("index.html");
    const [shot] = await operator.invoke<{ id: string; path: string }[]>("captures_list");
    await copyFile(shot!.path, info.outputPath("screenshot.png"));
    const record = `${host.dataDir}/captures/.sources/${shot!.id}.edit.json`;
    const { lines } = await until(
      "the text of the screenshot",
      async () => {
        const read = await readFile(record, "utf8").catch(() => "{}");
        return (JSON.parse(read) as { ocr?: { lines: Line[] } }).ocr;
      },
      { patienceMs: 60_000 },
    );
    const found = lines.map(({ text }) => text);
    const said = lines.map(({ text, confidence, bbox }) => `${confidence} [${bbox.join(" ")}] ${text}`).join("\n");

    // Each line of the terminal and of the page, whole, and each section of Settings.
    expect(found, said).toEqual(expect.arrayContaining([...TERMINAL, ...PAGE, ...sections]));
    // No word that is not on the screen: icons, switches and buttons beside the text are no text. A window's title
    // may be read as far as the window over it lets it show.
    const shown = words([settings, ...TERMINAL, ...PAGE, ...MENUS, "Light", "Velnor Settings"].join(" "));
    const onScreen = (word: string) =>
      shown.some((whole) => whole === word || (word.length >= 4 && whole.startsWith(word)));
    expect(
      found.flatMap(words).filter((word) => !onScreen(word)),
      said,
    ).toEqual([]);
  } finally {
    await browser.close();
  }
});
