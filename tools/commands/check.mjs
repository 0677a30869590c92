// What `./dev check commands` finds: page commands without a caller outside the tests that the list of those that
// need none doesn't name, and names on that list that something now calls, or that are no command.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { codeLiterals } from "./literals.mjs";

const LIST = "src/commands/without_caller.txt";
// A command's registration: `table.add("name", …)`, `add_async(table, runtime, "name", …)`, `table.add_raw("name", …)`.
const REGISTRATION = /\b(?:add|add_async|add_raw)\(\s*(?:[\w.&*]+,\s*)*"([a-z][a-z0-9_]*)"/g;
const REGISTERED_IN = ["src/commands/", "src/app/"];
// Where a caller may be: the program, its pages and the programs beside it. Tests, benchmarks and documents call
// commands too, but nobody at the desktop reaches a command through them.
const CALLERS_IN = /^(src|web|cli|cloud_client|filecrypt|camera-extension|camera-feeder|text-reader)\//;
const SOURCE = /\.(cpp|hpp|h|c|mm|m|swift|ts|tsx|js|mjs|html)$/;
const C_LIKE = /\.(cpp|hpp|h|c|mm|m)$/;

/** The texts that code quotes in a file: a page's markup is read without its comments, the rest without comments and
 * log lines. */
function quotedIn(file, text) {
  if (file.endsWith(".html")) {
    const markup = text.replace(/<!--[\s\S]*?(?:-->|$)/g, "");
    return [...markup.matchAll(/["'`]([a-z][a-z0-9_]*)["'`]/g)].map(([, name]) => name);
  }
  return codeLiterals(text, { cLike: C_LIKE.test(file) });
}

/** The faults in the tree at `root`, one sentence each. */
export function commandFaults(root) {
  const files = execFileSync("git", ["ls-files", "--cached", "--others", "--exclude-standard"], {
    cwd: root,
    encoding: "utf8",
  })
    .split("\n")
    .filter((file) => CALLERS_IN.test(file) && SOURCE.test(file));

  const registered = new Map();
  const called = new Set();
  for (const file of files) {
    let text;
    try {
      text = readFileSync(join(root, file), "utf8");
    } catch {
      continue; // Deleted but not yet staged.
    }
    if (REGISTERED_IN.some((folder) => file.startsWith(folder))) {
      for (const [, name] of text.matchAll(REGISTRATION)) registered.set(name, file);
      // The name goes, the call stays, so that the parentheses still pair.
      text = text.replace(REGISTRATION, (registration, name) => registration.slice(0, -name.length - 2) + '""');
    }
    for (const literal of quotedIn(file, text)) called.add(literal);
  }
  const uncalled = [...registered.keys()].filter((name) => !called.has(name)).sort();

  const listed = new Map();
  const faults = [];
  readFileSync(join(root, LIST), "utf8")
    .split("\n")
    .forEach((line, index) => {
      if (line.trim() === "" || line.startsWith("#")) return;
      const match = /^([a-z][a-z0-9_]*): (\S.*)$/.exec(line);
      if (!match) faults.push(`${LIST}:${index + 1}: write "name: reason"`);
      else if (listed.has(match[1])) faults.push(`${LIST}:${index + 1}: ${match[1]} is listed twice`);
      else listed.set(match[1], index + 1);
    });

  for (const name of uncalled) {
    if (!listed.has(name))
      faults.push(`${name} (${registered.get(name)}) has no caller: give it one, or list it in ${LIST}`);
  }
  for (const [name, line] of listed) {
    if (!registered.has(name)) faults.push(`${LIST}:${line}: ${name} is no command`);
    else if (!uncalled.includes(name)) faults.push(`${LIST}:${line}: ${name} has a caller now: take it off the list`);
  }
  return faults;
}
