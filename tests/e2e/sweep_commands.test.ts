// Bad arguments to every command that a page can call with some: each call is answered, with a clear error or what
// the command does with such a value, and what the library and the drawings hold is still there afterwards.

import { readdir, readFile, writeFile } from "node:fs/promises";
import { expect, test } from "./support/fixtures";
import { putScreenshot } from "./support/library";
import { Host } from "./support/host";
import { Operator } from "./support/operator";
import { scratchFolder } from "./support/scratch";

/** Every command that takes arguments, with its keys. Left out: those that reach the machine's own programs. */
const COMMANDS: Record<string, string[]> = {
  attach_bind: ["ids", "source"],
  attach_targets: ["source"],
  capture_edit_discard_draft: ["captureId"],
  capture_edit_open: ["captureId"],
  capture_edit_save: ["captureId", "submission"],
  capture_edit_save_draft: ["captureId", "submission"],
  capture_menu_state: ["state"],
  capture_ocr: ["captureId"],
  capture_play_open: ["captureId"],
  capture_window_open: ["item"],
  capture_window_rename: ["name"],
  capture_window_writing: ["captureId", "label"],
  captures_archive: ["captureIds"],
  captures_begin_capture: ["intent"],
  captures_code_node_text: ["ids"],
  captures_copy: ["captureIds"],
  captures_copy_capture: ["captureId"],
  captures_crop_read_text: ["source"],
  captures_crop_ready: ["source"],
  captures_crop_select: ["source"],
  captures_delete: ["captureIds"],
  captures_download_capture: ["captureId"],
  captures_finish_capture: ["source", "region", "scroll", "then"],
  captures_get: ["captureId"],
  captures_pending_capture: ["source"],
  captures_report_drawing: ["source", "present"],
  captures_save_capture: ["captureId"],
  captures_send: ["captureIds"],
  captures_set_title: ["captureId", "title"],
  captures_take_code: ["source", "scale", "code", "sheet"],
  captures_trash_capture: ["captureId"],
  captures_unarchive_capture: ["captureId"],
  captures_upload: ["captureIds"],
  captures_upload_capture: ["captureId"],
  captures_upload_link: ["captureIds"],
  create_pairing_code: ["interfaceId"],
  cursor_sprites: ["shapes", "texture"],
  cursor_textures: ["shape", "texture"],
  delete_drawing: ["id"],
  deny_connection_always: ["clientId"],
  deny_permission_always: ["requestId"],
  disconnect_virtual_monitor: ["clientId"],
  draw_control: ["payload"],
  draw_emit_ops: ["source", "ops"],
  draw_emit_provisional: ["source", "frame"],
  draw_emit_transform: ["source", "frame"],
  end_agent_session: ["sessionId"],
  end_permission_grant: ["kind", "id", "resource"],
  get_global_permissions: ["kind"],
  get_principal_permissions: ["kind", "id"],
  hud_drag_files: ["paths", "preview"],
  hud_drag_follow: ["active"],
  hud_get_layout: ["panelId"],
  hud_set_display: ["display"],
  hud_set_hidden: ["label", "hidden"],
  hud_set_ignore: ["ignore"],
  hud_set_input_region: ["rects"],
  hud_set_layout: ["layout", "panelId"],
  hud_take_keys: ["on"],
  image_file_to_data_url: ["path"],
  install_mcp: ["target"],
  install_skill: ["target"],
  keep_terminal: ["clientId", "tabId"],
  kill_terminal: ["clientId", "tabId"],
  kill_terminal_session: ["clientId", "tabId"],
  kill_terminals_for_principal: ["kind", "id"],
  list_drawings: ["source"],
  load_drawing: ["id"],
  open_terminal_session: ["session"],
  overlay_attach_hint: ["source"],
  overlay_backdrop: ["source"],
  overlay_clip: ["source"],
  overlay_document_response: ["nonce", "source", "doc"],
  overlay_draw_sync: ["source", "epoch", "have"],
  overlay_scene_response: ["nonce", "annotations", "mosaics", "ink", "doc", "next"],
  preview_capture_naming: ["template", "windowTitle"],
  read_drawing: ["id", "source"],
  recording_arm: ["source", "region", "openPlayer"],
  rename_device: ["clientId", "name"],
  report_draw_availability: ["source", "canUndo", "canRedo", "isEmpty"],
  report_draw_orphans: ["source", "count", "shown", "covered"],
  report_next_counter: ["source", "n"],
  report_selection_style: ["source", "style"],
  report_transforming: ["on"],
  respond_agent_connection: ["requestId", "approve", "grant"],
  respond_approval: ["clientId", "approve", "grant"],
  respond_permission: ["requestId", "allowed", "grant"],
  revoke_agent_session: ["clientId"],
  revoke_oauth_client: ["clientId"],
  save_drawing: ["name", "source", "doc"],
  set_attach_auto: ["on"],
  set_attach_hint: ["source", "hint"],
  set_audio_enabled: ["enabled"],
  set_autostart: ["enabled"],
  set_camera_enabled: ["enabled"],
  set_capturable_windows: ["on"],
  set_capture_naming: ["template"],
  set_capture_reading: ["enabled"],
  set_cloud_broker_enabled: ["enabled"],
  set_code_theme: ["theme"],
  set_cursor_capture: ["cursor"],
  set_cursor_grid: ["on"],
  set_developer_mode: ["on"],
  set_device_revoked: ["clientId", "revoked"],
  set_draw_pointer: ["pointer"],
  set_draw_tool: ["tool"],
  set_drawing_enabled: ["enabled"],
  set_drawing_shortcuts: ["bindings"],
  set_experiment_enabled: ["feature", "enabled"],
  set_foreground_enabled: ["enabled"],
  set_global_permission: ["kind", "resource", "setting"],
  set_global_role: ["kind", "role"],
  set_host_drawing: ["on"],
  set_hud_follow: ["mode"],
  set_input_enabled: ["enabled"],
  set_interface_enabled: ["id", "enabled"],
  set_log_level: ["level"],
  set_mcp_group_enabled: ["group", "enabled"],
  set_mcp_tool_enabled: ["name", "enabled"],
  set_overlay_text_editing: ["on"],
  set_overlay_topmost: ["on"],
  set_principal_permission: ["kind", "id", "resource", "setting"],
  set_principal_role: ["kind", "id", "role"],
  set_quality_preset: ["preset"],
  set_recording_audio: ["config"],
  set_recording_keys: ["config"],
  set_recording_timelapse: ["speed"],
  set_selected_interface: ["id"],
  set_share_all_windows: ["on"],
  set_shared_sources: ["sourceIds"],
  set_shortcuts: ["keymap"],
  set_terminal_enabled: ["enabled"],
  set_terminal_join_app: ["path"],
  set_terminal_tmux_enabled: ["enabled"],
  set_theme: ["theme"],
  set_virtual_monitor_enabled: ["enabled"],
  set_webcam_overlay: ["config"],
  start_recording: ["sourceId"],
  stash_previous_drawing: ["source", "doc"],
  stop_poll_session: ["number"],
  terminate_watcher: ["id"],
  toggle_recording_timelapse: ["speed"],
  uninstall_mcp: ["target"],
  uninstall_skill: ["target"],
  write_clipboard: ["text"],
};

const ESCAPE = "../../../sweep-canary";
const PATIENCE_MS = 8_000;

/** Values of the right kind that name nothing: the first one that a key takes is its plausible value. */
const PLAUSIBLE: unknown[] = ["a", 1, true, [], {}, ["a"]];

/** Bad values, each given to one key while the others are plausible; or raw argument texts. */
const BAD: { name: string; value?: unknown; raw?: (key: string, others: string) => string }[] = [
  { name: "escaping id", value: ESCAPE },
  { name: "escaping ids", value: [ESCAPE, "/etc/passwd", "", ".", "capture-20260802-143101-000-skarun/../.."] },
  { name: "absolute path", value: "/etc/passwd" },
  { name: "empty", value: "" },
  { name: "huge number", value: 1e308 },
  { name: "negative", value: -1 },
  { name: "fraction", value: 0.5 },
  { name: "null", value: null },
  { name: "wrong kind", value: { id: ESCAPE, source: ESCAPE, x: 1e308, w: -1 } },
  { name: "long text", value: "x".repeat(1 << 20) },
  { name: "past 64 bits", raw: (key, others) => `{${others}"${key}":18446744073709551616}` },
  { name: "deep", raw: (key, others) => `{${others}"${key}":${"[".repeat(5000)}${"]".repeat(5000)}}` },
  { name: "repeated key", raw: (key, others) => `{${others}"${key}":"a","${key}":${JSON.stringify(ESCAPE)}}` },
  { name: "broken json", raw: (key, others) => `{${others}"${key}":` },
];

interface Answer {
  ok: boolean;
  text: string;
}

/** Calls each in the page at once and waits for all answers, or gives "(no answer)" after `patienceMs`. */
async function callAll(operator: Operator, calls: [string, string][]): Promise<Answer[]> {
  const run = (batch: [string, string][], patience: number) =>
    Promise.all(
      batch.map(([command, json]) =>
        Promise.race([
          window.velnor.invoke(command, json).then(
            (text) => ({ ok: true, text: String(text).slice(0, 300) }),
            (text: unknown) => ({ ok: false, text: String(text).slice(0, 300) }),
          ),
          new Promise<Answer>((done) => setTimeout(() => done({ ok: false, text: "(no answer)" }), patience)),
        ]),
      ),
    );
  return operator.page.evaluate(run, calls, PATIENCE_MS);
}

const wrongKey = (key: string, answer: Answer) => !answer.ok && answer.text.startsWith(`invalid args \`${key}\``);

/** Arguments whose kinds pass, found by trying: the answers name the key whose value was wrong. */
async function plausible(operator: Operator, command: string, keys: string[]): Promise<Record<string, unknown>> {
  const args: Record<string, unknown> = {};
  for (const key of keys) {
    const tries = PLAUSIBLE.map((value) => [command, JSON.stringify({ ...args, [key]: value })] as [string, string]);
    const answers = await callAll(operator, tries);
    const fits = answers.findIndex((answer) => !wrongKey(key, answer));
    if (fits >= 0) args[key] = PLAUSIBLE[fits];
  }
  return args;
}

interface Outcome extends Answer {
  command: string;
  key: string;
  bad: string;
}

type Path = (string | number)[];

/** A value of the kind that a reader's error says it expected. */
function expectedValue(expected: string): unknown {
  const range = /an integer from (-?\d+) to (-?\d+)/.exec(expected);
  if (range) return Math.min(Math.max(1, Number(range[1])), Number(range[2]));
  if (expected.startsWith("a string") || expected.startsWith("one with a single key")) return "a";
  if (expected.startsWith("a boolean")) return true;
  if (/^(a number|an integer|a floating-point number)/.test(expected)) return 1;
  if (expected.startsWith("an array")) return [];
  return {};
}

function put(root: unknown, path: Path, value: unknown): unknown {
  if (path.length === 0) return value;
  const [head, ...rest] = path;
  const holder = (
    typeof head === "number"
      ? Array.isArray(root)
        ? root
        : []
      : root && typeof root === "object" && !Array.isArray(root)
        ? root
        : {}
  ) as Record<string | number, unknown>;
  holder[head!] = put(holder[head!], rest, value);
  return holder;
}

/** Fills a record or list argument in until it reads, from what each refusal says is missing or of the wrong kind. */
async function discover(
  operator: Operator,
  command: string,
  args: Record<string, unknown>,
  key: string,
): Promise<unknown> {
  let list = Array.isArray(args[key]);
  let value: unknown = list ? [1] : {};
  for (let step = 0; step < 40; step++) {
    const [answer] = await callAll(operator, [[command, JSON.stringify({ ...args, [key]: value })]]);
    if (!wrongKey(key, answer!)) break;
    const said = answer!.text.replace(/^invalid args `[^`]+` for command `[^`]+`: /, "");
    if (!list && said === "invalid type: an object, expected an array") {
      [list, value] = [true, [1]];
      continue;
    }
    const [, prefix = "", rest = ""] = /^((?:field `[^`]+`: )*)(.*)$/.exec(said) ?? [];
    const path: Path = [...prefix.matchAll(/field `([^`]+)`/g)].map((match) => match[1]!);
    const length = /^invalid length \d+, expected (?:.* with )?(\d+) elements/.exec(rest);
    const within: Path = list && !length ? [0, ...path] : path;
    const missing = /^missing field `([^`]+)`/.exec(rest);
    const variant = /^unknown variant `[^`]*`, expected one of `([^`]+)`/.exec(rest);
    const expected = /^invalid (?:type|value): .*?, expected (.*)$/.exec(rest);
    if (missing) value = put(value, [...within, missing[1]!], "a");
    else if (variant) value = put(value, within, variant[1]);
    else if (length) value = put(value, within, Array(Number(length[1])).fill(1));
    else if (expected) value = put(value, within, expectedValue(expected[1]!));
    else break;
  }
  return value;
}

/** Each number and text inside a value, by its path. */
function leaves(value: unknown, path: Path = []): [Path, unknown][] {
  if (value && typeof value === "object") {
    return Object.entries(value).flatMap(([name, inner]) =>
      leaves(inner, [...path, Array.isArray(value) ? Number(name) : name]),
    );
  }
  return typeof value === "number" || typeof value === "string" ? [[path, value]] : [];
}

const NUMBERS = [1e308, -1e308, -1, 0];
const TEXTS = [ESCAPE, "", "x".repeat(1 << 16)];

/** A structured argument with each of its numbers and texts bad in turn, and as a list of many. */
function nestedCases(value: unknown): [string, unknown][] {
  const cases: [string, unknown][] = leaves(value).flatMap(([path, leaf]) =>
    (typeof leaf === "number" ? NUMBERS : TEXTS).map(
      (bad) =>
        [`${path.join(".")} = ${String(bad).slice(0, 12)}`, put(structuredClone(value), path, bad)] as [
          string,
          unknown,
        ],
    ),
  );
  if (Array.isArray(value) && value.length > 0) cases.push(["many", Array(1000).fill(value[0])]);
  return cases;
}

async function sweep(operator: Operator, command: string, keys: string[]): Promise<Outcome[]> {
  const args = await plausible(operator, command, keys);
  const structured = keys.filter((key) => args[key] === undefined || typeof args[key] === "object");
  for (const key of structured) args[key] = await discover(operator, command, args, key);
  const cases: Omit<Outcome, keyof Answer>[] = [{ command, key: "", bad: "missing" }];
  const calls: [string, string][] = [[command, "{}"]];
  for (const key of keys) {
    const rest = Object.entries(args).filter(([other]) => other !== key);
    const others = rest.map(([other, value]) => `${JSON.stringify(other)}:${JSON.stringify(value)},`).join("");
    for (const bad of BAD) {
      const text = bad.raw?.(key, others) ?? JSON.stringify({ ...Object.fromEntries(rest), [key]: bad.value });
      cases.push({ command, key, bad: bad.name });
      calls.push([command, text]);
    }
    if (structured.includes(key)) {
      for (const [bad, value] of nestedCases(args[key])) {
        cases.push({ command, key, bad });
        calls.push([command, JSON.stringify({ ...Object.fromEntries(rest), [key]: value })]);
      }
    }
  }
  const answers = await callAll(operator, calls);
  return answers.map((answer, index) => ({ ...cases[index]!, ...answer }));
}

/** What the library, the drawings and the folders around the data folder hold. */
async function stored(operator: Operator, dataDir: string, shot: string): Promise<object> {
  const around = [dataDir, `${dataDir}/..`, `${dataDir}/../..`];
  return {
    shot: (await operator.invoke<{ id: string }[]>("captures_list")).map(({ id }) => id),
    png: (await readFile(`${dataDir}/captures/${shot}/${shot}.png`)).toString("base64"),
    drawings: (await operator.invoke<{ id: string }[]>("list_drawings")).map(({ id }) => id),
    drawing: await operator.invoke("read_drawing", { id: "Keep" }),
    canaries: await Promise.all(around.map((folder) => readFile(`${folder}/sweep-canary`, "utf8"))),
    outside: await Promise.all(around.slice(1).map((folder) => readdir(folder))),
  };
}

const HOST_OPTIONS = { env: { HOME: scratchFolder("home"), VELNOR_CLOUD_API: "http://127.0.0.1:9" } };

/** Where the commands of each of the host's other pages are swept from, and how that page is brought up and put away.
 * The captures panel is up while the library has a capture. */
const PAGES: { page: string; open?: [string, object]; close?: [string, object]; commands: RegExp }[] = [
  { page: "hud.html", commands: /^hud_/ },
  { page: "capture.html", commands: /^capture_/ },
  {
    page: "overlay.html",
    open: ["set_host_drawing", { on: true }],
    close: ["set_host_drawing", { on: false }],
    commands: /^(overlay_|report_|draw_|attach_|set_attach_hint|stash_previous_drawing|captures_report_drawing)/,
  },
  {
    page: "crop.html",
    open: ["captures_begin_capture", {}],
    close: ["captures_cancel_capture", {}],
    commands: /^(captures_(crop|pending|code|take|finish)|recording_arm)/,
  },
];

/** An id of the library's that doesn't name a capture of it. */
const outside = ({ key, bad }: Outcome) => /^captureIds?$/.test(key) && /escaping|absolute/.test(bad);

test("every command answers bad arguments, and nothing stored is lost, also after a restart", async ({ desktop }) => {
  test.setTimeout(900_000);
  const host = await Host.launch(desktop, HOST_OPTIONS);
  const operator = await Operator.attach(host);
  const shot = "capture-20260802-143101-000-skarun";
  await putScreenshot(desktop, host.dataDir, shot);
  const rect = { type: "rect", z: 1, geometry: { x: 1, y: 1, w: 9, h: 9 } };
  await operator.invoke("save_drawing", {
    name: "Keep",
    doc: { format: "velnor/scene@1", shapes: [{ id: "a:1", fields: rect }] },
  });
  for (const folder of [host.dataDir, `${host.dataDir}/..`, `${host.dataDir}/../..`]) {
    await writeFile(`${folder}/sweep-canary`, "still here");
  }
  const before = await stored(operator, host.dataDir, shot);

  const outcomes: Outcome[] = [];
  for (const [command, keys] of Object.entries(COMMANDS)) {
    outcomes.push(...(await sweep(operator, command, keys)));
    expect(host.ended, `Velnor after ${command}`).toBe(false);
  }
  // The commands of the host's other pages act on the window that calls them, so each page calls its own.
  for (const { page, open, close, commands } of PAGES) {
    await operator.switchToPage("index.html");
    if (open) await operator.invoke(...open);
    await operator.switchToPage(page);
    for (const [command, keys] of Object.entries(COMMANDS).filter(([name]) => commands.test(name))) {
      // A command may close its page, as finishing a capture closes the crop windows: the page's pass ends there.
      const swept = await sweep(operator, command, keys).catch(() => null);
      outcomes.push(...(swept ?? [{ command, key: "", bad: `from ${page}`, ok: true, text: "(its page closed)" }]));
      if (!swept) break;
      expect(host.ended, `Velnor after ${command} from ${page}`).toBe(false);
    }
    await operator.switchToPage("index.html");
    if (close) await operator.invoke(...close);
  }
  await writeFile(test.info().outputPath("outcomes.json"), JSON.stringify(outcomes, null, 1));

  expect(outcomes.filter(({ text }) => text === "(no answer)")).toEqual([]);
  expect(outcomes.filter(({ ok, text }) => !ok && (text === "" || /task failed/.test(text)))).toEqual([]);
  expect(outcomes.filter((outcome) => outside(outcome) && outcome.ok && outcome.text !== "null")).toEqual([]);
  expect(await stored(operator, host.dataDir, shot)).toEqual(before);
  await operator.detach();
  expect(await host.stop()).toBe(0);

  const again = await Host.launch(desktop, HOST_OPTIONS);
  try {
    const operator = await Operator.attach(again);
    expect(await stored(operator, again.dataDir, shot)).toEqual(before);
    await operator.detach();
  } finally {
    expect(await again.stop()).toBe(0);
  }
});

test("the bridge answers calls that are not what a page's helper sends", async ({ host, operator }) => {
  const post = (message: unknown) =>
    (
      window as unknown as { webkit: { messageHandlers: { command: { postMessage(m: unknown): Promise<unknown> } } } }
    ).webkit.messageHandlers.command
      .postMessage(message)
      .then(
        (text) => `answer ${String(text)}`,
        (error: Error) => `refused ${error.message}`,
      );
  const messages: unknown[] = [
    null,
    "captures_list",
    7,
    {},
    { name: 7 },
    { name: "captures_get" },
    { name: "captures_get", args: { captureId: "x" } },
    { name: "captures_get", args: "{\u0000}" },
    { name: "captures_list\u0000hidden", args: "{}" },
    { name: "x".repeat(1 << 20), args: "{}" },
    { name: "../../captures_list", args: "{}" },
  ];
  const answers: string[] = [];
  for (const message of messages) answers.push(await operator.page.evaluate(post, message));
  const bytes = /^refused invalid args `captureId` .*bytes payload$/;
  expect(answers).toEqual([
    ...Array(5).fill("refused Command  not found"),
    expect.stringMatching(bytes),
    expect.stringMatching(bytes),
    expect.stringMatching(/^refused invalid args `captureId`/),
    // The reply's text ends at the NUL, and the command named up to it is not run.
    "refused Command captures_list",
    expect.stringMatching(/^refused Command x{1048576} not found$/),
    "refused Command ../../captures_list not found",
  ]);
  expect(host.ended).toBe(false);
  expect(await operator.invoke("captures_list")).toEqual([]);
});
