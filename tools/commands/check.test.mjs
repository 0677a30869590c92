// The check of commands without callers, on small trees of its own.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { codeLiterals } from "./literals.mjs";
import { commandFaults } from "./check.mjs";

const REGISTRY = `
void add_canvas_commands(Table& table) {
  table.add("canvas_new", [] { return begin(); });
  add_async(table, runtime, "canvas_close", [](std::string id) -> Task<Result<>> { co_return close(id); });
}
`;

function faultsOf(files) {
  const root = mkdtempSync(join(tmpdir(), "commands-check-"));
  try {
    for (const [file, text] of Object.entries({ "src/commands/without_caller.txt": "", ...files })) {
      mkdirSync(dirname(join(root, file)), { recursive: true });
      writeFileSync(join(root, file), text);
    }
    execFileSync("git", ["init", "--quiet"], { cwd: root });
    return commandFaults(root);
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}

const uncalled = (name) =>
  `${name} (src/commands/canvas.cpp) has no caller: give it one, or list it in src/commands/without_caller.txt`;

test("a name that only comments, log texts or tests quote has no caller", () => {
  const page = `
    // Opens a sheet, as "canvas_new" does.
    /* canvas_close: 'canvas_close' */
    console.warn("canvas_new failed");
    export const close = command("canvas_close");`;
  const host = `
    /// The tray's item, like "canvas_new".
    kLog.info("could not run {}", "canvas_new");
    log.warn_if_failed(result, "canvas_new");`;
  assert.deepEqual(
    faultsOf({
      "src/commands/canvas.cpp": REGISTRY,
      "web/pages/panel.ts": page,
      "src/shell/tray.cpp": host,
      "tests/e2e/canvas.test.ts": `await command("canvas_new");`,
    }),
    [uncalled("canvas_new")],
  );
});

test("a call in code counts, in a page, the host or a page's markup", () => {
  for (const caller of [
    { "web/pages/panel.tsx": `<Button onClick={() => invoke("canvas_new")}>New</Button>` },
    { "src/shell/menu.cpp": `menu.add({.id = "canvas-new", .command = "canvas_new"});` },
    { "web/pages/canvas.html": `<button data-command="canvas_new">New</button>` },
  ]) {
    const close = { "web/pages/close.ts": `command('canvas_close')` };
    assert.deepEqual(
      faultsOf({ "src/commands/canvas.cpp": REGISTRY, ...close, ...caller }),
      [],
      Object.keys(caller)[0],
    );
  }
});

test("the list excuses a command without a caller, and is told when it names one that has a caller or none", () => {
  const list =
    "canvas_new: the tray opens one itself\ncanvas_close: closed by the window\ngone: was removed\nbad line\n";
  assert.deepEqual(
    faultsOf({
      "src/commands/canvas.cpp": REGISTRY,
      "src/commands/without_caller.txt": list,
      "web/pages/close.ts": `command("canvas_close")`,
    }),
    [
      `src/commands/without_caller.txt:4: write "name: reason"`,
      "src/commands/without_caller.txt:2: canvas_close has a caller now: take it off the list",
      "src/commands/without_caller.txt:3: gone is no command",
    ],
  );
});

test("literals are read past what looks like a quote and is none", () => {
  const cpp = `
    constexpr int kMany = 1'000'000;  // "not_this"
    const char32_t quote = U'"';
    const auto raw = R"x(a "quoted" ) text)x";
    call("wanted", '\\'');`;
  assert.deepEqual(codeLiterals(cpp, { cLike: true }), ['"', 'a "quoted" ) text', "wanted", "'"]);
  const ts = "const a = `x ${'y'}`; // 'z'\nconst b = 'it\\'s';";
  assert.deepEqual(codeLiterals(ts, { cLike: false }), ["x ${'y'}", "it's"]);
});
