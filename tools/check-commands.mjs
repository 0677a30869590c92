// Fails when a page command has no caller outside the tests and isn't named, with its reason, in the list of those
// that need none; and when the list names a command that something now calls, or that is gone.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";

const LIST = "src/commands/without_caller.txt";
// A command's registration: `table.add("name", …)`, `add_async(table, runtime, "name", …)`, `table.add_raw("name", …)`.
const REGISTRATION = /\b(?:add|add_async|add_raw)\(\s*(?:[\w.&*]+,\s*)*"([a-z][a-z0-9_]*)"/g;
const REGISTERED_IN = ["src/commands/", "src/app/"];
// Where a caller may be: the program, its pages and the programs beside it. Tests, benchmarks and documents call
// commands too, but nobody at the desktop reaches a command through them.
const CALLERS_IN = /^(src|web|cli|cloud_client|filecrypt|camera-extension|camera-feeder|text-reader)\//;
const SOURCE = /\.(cpp|hpp|h|c|mm|m|swift|ts|tsx|js|mjs|html)$/;

const files = execFileSync("git", ["ls-files", "--cached", "--others", "--exclude-standard"], { encoding: "utf8" })
  .split("\n")
  .filter((file) => CALLERS_IN.test(file) && SOURCE.test(file));

const registered = new Map();
const texts = [];
for (const file of files) {
  let text;
  try {
    text = readFileSync(file, "utf8");
  } catch {
    continue; // Deleted but not yet staged.
  }
  if (REGISTERED_IN.some((folder) => file.startsWith(folder))) {
    for (const [, name] of text.matchAll(REGISTRATION)) registered.set(name, file);
    text = text.replace(REGISTRATION, "");
  }
  texts.push(text);
}

const quoted = (name) => new RegExp(`["'\`]${name}["'\`]`);
const uncalled = [...registered.keys()].filter((name) => !texts.some((text) => quoted(name).test(text))).sort();

const listed = new Map();
const faults = [];
readFileSync(LIST, "utf8")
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
for (const fault of faults) console.error(fault);
process.exitCode = faults.length > 0 ? 1 : 0;
