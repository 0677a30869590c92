// How the program lives on the desktop: starting and ending, the tray, shortcuts and installation.

import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { createServer, type AddressInfo } from "node:net";
import { once } from "node:events";
import { ROOT } from "./support/desktop";
import { Device, pair } from "./support/device";
import { expect, test } from "./support/fixtures";
import { Host, PROGRAM } from "./support/host";
import { Operator, SETTINGS_TITLE } from "./support/operator";
import { Tray } from "./support/tray";
import { until } from "./support/wait";
import { scratchFolder } from "./support/scratch";

interface ServerInfo {
  hostId: string;
  portStatus: object;
}

test.describe("started at login", () => {
  test.use({ hostOptions: { args: ["--other", "--autostart"] } });

  test("it stays hidden, yet shortcuts reach its page, also with NumLock on", async ({ desktop, host, operator }) => {
    await host.waitForLog("launched hidden to the tray");
    await operator.press("Num_Lock");
    expect(await desktop.run("xset", "q")).toMatch(/Num Lock: +on/);
    await operator.press("super+shift+d");
    expect(await operator.waitForEvent("shortcut:action")).toEqual({ action: "mode.draw", phase: "down" });
    expect(await operator.waitForEvent("shortcut:action")).toEqual({ action: "mode.draw", phase: "up" });
    // The hidden page acts on it.
    await expect.poll(() => operator.invoke("host_is_drawing")).toBe(true);

    await operator.invoke("set_shortcuts", {
      keymap: { "mode.draw": ["nonsense", "Ctrl+Alt+F9"], "mode.off": ["Alt+F9"] },
    });
    for (const chord of ["super+shift+d", "ctrl+shift+t", "alt+F9"]) await operator.press(chord);
    expect(await operator.waitForEvent("shortcut:action")).toEqual({ action: "mode.off", phase: "down" });
    expect(await desktop.findWindow(SETTINGS_TITLE)).toBeUndefined();
  });

  test("a second start shows the first one's window and ends", async ({ desktop, host }) => {
    const second = await Host.spawn(desktop);
    expect(await second.exited).toBe(0);
    expect(second.ports).toEqual([]);
    await expect.poll(() => desktop.findWindow(SETTINGS_TITLE)).toBeDefined();
    expect(host.ended).toBe(false);
  });

  // A desktop without a tray host shows nothing of a program that started at login: the menu's entry leads back to it.
  test("the applications menu's entry, its own or an installed one, brings the running one's Settings to the front", async ({
    desktop,
    host,
  }) => {
    await host.waitForLog("launched hidden to the tray");
    const share = desktop.env.XDG_DATA_HOME!;
    const own = `${share}/applications/com.velnor.desktop.desktop`;
    expect(readFileSync(own, "utf8")).toContain(`Exec="${PROGRAM}" %u`);
    expect(existsSync(`${share}/icons/hicolor/128x128/apps/com.velnor.desktop.png`)).toBe(true);

    const folder = `${desktop.env.XDG_CACHE_HOME}/an "odd" $place`;
    await desktop.run("cmake", "--install", `${ROOT}build/release`, "--prefix", folder);
    const installed = `${folder}/share/applications/com.velnor.desktop.desktop`;
    expect(existsSync(`${folder}/share/icons/hicolor/scalable/apps/com.velnor.desktop.svg`)).toBe(true);

    const frontTitle = () => desktop.run("xdotool", "getactivewindow", "getwindowname").catch(() => "");
    for (const entry of [own, installed]) {
      const other = desktop.launch("xev");
      await expect.poll(frontTitle).toBe("Event Tester");
      await desktop.run("gio", "launch", entry);
      await expect.poll(frontTitle).toBe(SETTINGS_TITLE);
      other.kill();
    }
    expect(host.ended).toBe(false);
  });

  test("the tray follows the activity, opens Settings and quits", async ({ desktop, host, operator }) => {
    const tray = new Tray(host);
    await expect
      .poll(() => tray.labels())
      .toEqual([
        "No activity",
        "Settings",
        "Capture…",
        "New Canvas",
        "Draw",
        "Show Captures",
        "Reset HUD Positions",
        "Clear All Ink",
        "Quit Velnor",
      ]);
    const idleIcon = await tray.property("IconName");

    const { code } = await operator.invoke<{ code: string }>("create_pairing_code");
    await Device.connect(host, await pair(host, code, "Pad"));
    await operator.click("Allow");
    await expect.poll(() => tray.property("Title")).toBe("Velnor — 1 device");
    const icon = await tray.property("IconName");
    expect(icon).not.toBe(idleIcon);
    expect(existsSync(`${await tray.property("IconThemePath")}/${icon}.png`)).toBe(true);

    await tray.click("1 device");
    await expect.poll(() => desktop.findWindow(SETTINGS_TITLE)).toBeDefined();
    await expect.poll(() => operator.page.evaluate(() => location.hash)).toBe("#/activity");

    await tray.click("Quit Velnor").catch(() => {}); // It may be gone before it answers.
    expect(await host.exited).toBe(0);
  });
});

test("without a panel that shows the tray, Settings' own menu carries the tray's items", async ({
  desktop,
  host,
  operator,
}, info) => {
  // This desktop has no panel, as many haven't.
  await host.waitForLog("no panel shows the tray, so the menu bar carries its items");
  const settings = await until("the Settings window", () => desktop.findWindow(SETTINGS_TITLE));
  /** Opens the first menu of the bar, goes down to its item at this place, counted from 1, and chooses it. */
  const choose = async (place: number, shot?: string) => {
    const keys = ["F10", ...Array<string>(place).fill("Down")];
    await desktop.run("xdotool", "windowactivate", "--sync", settings, "key", "--delay", "60", ...keys);
    if (shot) await desktop.screenshot(info.outputPath(shot));
    await desktop.run("xdotool", "key", "Return");
  };
  const layouts = async () => JSON.parse(await readFile(`${host.dataDir}/hud-layout.json`, "utf8").catch(() => "{}"));

  // About, then Capture…, New Canvas, Draw, Show Captures and Reset HUD Positions.
  await choose(5, "menu.png");
  await expect.poll(async () => (await layouts()).hud?.hidden).toBe(true);
  await choose(4);
  await expect.poll(() => operator.invoke("host_is_drawing")).toBe(true);
  // Draw is a check item, as in the tray: chosen again, it ends drawing.
  await choose(4, "menu-drawing.png");
  await expect.poll(() => operator.invoke("host_is_drawing")).toBe(false);
  await choose(6);
  await expect.poll(layouts).toEqual({});
});

test.describe("with an agent program's skill from an older version", () => {
  const home = scratchFolder("home");
  const skill = `${home}/.claude/skills/velnor`;
  mkdirSync(skill, { recursive: true });
  writeFileSync(`${skill}/SKILL.md`, "an older skill\n");
  writeFileSync(`${skill}/.velnor-skill-version`, "0.0.1\n");
  test.use({ hostOptions: { env: { HOME: home } } });

  test("the start brings it up to date, and says for which program", async ({ host }) => {
    await host.waitForLog("updated the Velnor skill for claude-code");
    expect(readFileSync(`${skill}/SKILL.md`, "utf8")).toContain("name: velnor");
  });
});

test("a shortcut is recorded on the page", async ({ operator }) => {
  await operator.click("Shortcuts");
  await expect.poll(() => operator.text("main")).toContain("Recording mode");
  await operator.screenshot(test.info().outputPath("shortcuts.png"));
  await operator.click("Shortcut for New canvas");
  await expect.poll(() => operator.text("main")).toContain("Press the keys");
  await operator.press("super+shift+n");
  expect(await operator.waitForEvent("shortcuts:changed")).toEqual({ keymap: { "canvas.new": ["CmdOrCtrl+Shift+N"] } });
});

test("a restart keeps what is stored, and a factory reset keeps nothing", async ({ desktop, host, operator }) => {
  const entry = `${desktop.env.XDG_CONFIG_HOME}/autostart/com.velnor.desktop.desktop`;
  const { hostId } = await operator.invoke<ServerInfo>("get_server_info");
  await operator.invoke("set_theme", { theme: "light" });
  await operator.invoke("set_autostart", { enabled: true });
  expect(readFileSync(entry, "utf8")).toMatch(/^Exec=".*\/Velnor" "--autostart"$/m);

  const startedAgainBy = async (someone: Operator, command: string) => {
    const starts = host.ports.length;
    someone.invoke(command).catch(() => {}); // Never answered.
    await until("the next start", () => host.ports.length > starts);
    return Operator.attach(host);
  };

  const restarted = await startedAgainBy(operator, "restart_app");
  expect(await restarted.invoke("get_server_info")).toMatchObject({ hostId });
  expect(await restarted.invoke("get_theme")).toBe("light");
  expect(await restarted.invoke("get_autostart")).toBe(true);

  const reset = await startedAgainBy(restarted, "factory_reset");
  expect(await reset.invoke("get_server_info")).not.toMatchObject({ hostId });
  expect(await reset.invoke("get_theme")).toBe("dark");
  expect(existsSync(entry)).toBe(false);
});

test("without a port it runs, and says why no device can connect", async ({ desktop }) => {
  const squatter = createServer().listen(0, "0.0.0.0");
  await once(squatter, "listening");
  const host = await Host.spawn(desktop, { env: { VELNOR_PORT: String((squatter.address() as AddressInfo).port) } });
  const operator = await Operator.attach(host);
  squatter.close();

  const { portStatus } = await operator.invoke<ServerInfo>("get_server_info");
  expect(portStatus).toEqual({ status: "unavailable", defaultBase: 36400, triedBlocks: 1 });
  await expect.poll(() => operator.text("main")).toContain("No device can connect");
  await operator.press("ctrl+q");
  expect(await host.exited).toBe(0);
});

test("a start that fails says why, and ends with an error", async ({ desktop }) => {
  const blind = await Host.spawn(desktop, { env: { DISPLAY: undefined } });
  expect(await blind.exited).toBe(1);
  expect(blind.log).toMatch(/^Velnor: cannot open the X11 display.*\n$/);

  await desktop.run("mkdir", "-p", `${blind.dataDir}/store.sqlite`);
  const storeless = await Host.spawn(desktop);
  expect(await storeless.exited).toBe(1);
  expect(storeless.log).toContain("Velnor: opening the store");
});

// GStreamer starts a scanner process when it has to read its plugins anew, and a web process started in the same moment
// was seen to keep that scanner's pipes, which left GStreamer waiting for ever. So it is started before any window.
test("GStreamer has read its plugins by the time the program serves, though nothing has asked for it yet", async ({
  desktop,
}) => {
  const registry = `${desktop.env.XDG_CACHE_HOME}/fresh-registry.bin`;
  const host = await Host.launch(desktop, { env: { GST_REGISTRY: registry } });
  expect(existsSync(registry)).toBe(true);
  expect(await host.stop()).toBe(0);
});

test("an installed folder works after it was moved, and lets no WebDriver in", async ({ desktop }) => {
  const folder = `${desktop.env.XDG_CACHE_HOME}/installed`;
  await desktop.run("cmake", "--install", `${ROOT}build/release`, "--prefix", `${folder}-first`);
  renameSync(`${folder}-first`, folder);
  expect(existsSync(`${folder}/share/applications/com.velnor.desktop.desktop`)).toBe(true);
  await desktop.run("sh", "-c", 'echo moved > "$0/client-dist/index.html"', folder);

  const host = await Host.launch(desktop, { program: `${folder}/Velnor`, env: { VELNOR_AUTOMATION: undefined } });
  expect(await (await fetch(host.url)).text()).toBe("moved\n");
  await until("the Settings window", () => desktop.findWindow(SETTINGS_TITLE));
  expect(await desktop.run("ss", "--listening", "--tcp", "--numeric")).not.toContain(host.inspector);

  host.process.kill("SIGINT");
  expect(await host.exited).toBe(0);
});
