// The command line from outside: the `velnor` tool's arguments and the files it reads, and velnor:// links handed to
// the program. Each ends with a clear word, and the running program goes on.

import { spawn } from "node:child_process";
import { once } from "node:events";
import { mkdirSync, writeFileSync } from "node:fs";
import { readFile, rm, writeFile } from "node:fs/promises";
import { CLI } from "./support/cli";
import { expect, test } from "./support/fixtures";
import { PROGRAM, type Host } from "./support/host";
import { scratchFolder } from "./support/scratch";

/** Runs the tool to its end, or for at most `patienceMs`: its status, or "hung", and what it wrote to stderr. */
async function runCli(host: Host, args: string[], env: NodeJS.ProcessEnv = {}, patienceMs = 20_000) {
  const child = spawn(CLI, args, { env: { ...host.desktop.env, ...env }, stdio: ["pipe", "ignore", "pipe"] });
  let stderr = "";
  child.stderr!.on("data", (data) => (stderr += data));
  const timer = setTimeout(() => child.kill("SIGKILL"), patienceMs);
  const [code, signal] = (await once(child, "exit")) as [number | null, string | null];
  clearTimeout(timer);
  return { status: signal === "SIGKILL" ? "hung" : code, stderr };
}

const USAGE = /^usage: velnor COMMAND/;

test("the tool refuses arguments it doesn't take with its usage, at once", async ({ host }) => {
  for (const args of [[], ["bogus"], ["watch", "extra"], ["--help"], ["mcp-bridge", "x".repeat(100_000)], [""]]) {
    const { status, stderr } = await runCli(host, args);
    expect({ args: args.map((arg) => arg.slice(0, 20)), status, usage: USAGE.test(stderr) }).toEqual({
      args: args.map((arg) => arg.slice(0, 20)),
      status: 2,
      usage: true,
    });
  }
});

test("a connection file or stored sign-in that is not what it should be ends the tool with a reason", async ({
  host,
}) => {
  const connection = `${host.dataDir}/mcp/connection.json`;
  const good = await readFile(connection, "utf8");
  const home = scratchFolder("config");
  mkdirSync(`${home}/velnor`);
  // A sign-in stored by an earlier run, as garbage.
  writeFileSync(`${home}/velnor/credentials.json`, '{"server":7,"refresh_token":');
  const cases: [string, string | null][] = [
    ["missing", null],
    ["not JSON", "\u0000\u00ff garbage"],
    ["no url", "{}"],
    ["an empty url", '{"url":""}'],
    ["not a URL", '{"url":"javascript:alert(1)"}'],
    ["a port past 65535", '{"url":"http://127.0.0.1:99999"}'],
    ["nobody listening", '{"url":"http://127.0.0.1:1"}'],
    ["a repeated key", '{"url":"http://127.0.0.1:1","url":"http://127.0.0.1:2"}'],
    ["a huge file", `{"url":"http://127.0.0.1:1","pad":"${"x".repeat(1 << 20)}"}`],
  ];
  try {
    for (const [name, text] of cases) {
      if (text === null) await rm(connection);
      else await writeFile(connection, text);
      for (const command of ["poll", "watch"]) {
        const { status, stderr } = await runCli(host, [command], { XDG_CONFIG_HOME: home });
        expect({ name, command, status, said: /^velnor: \S/.test(stderr) }).toEqual({
          name,
          command,
          status: 1,
          said: true,
        });
      }
    }
  } finally {
    await writeFile(connection, good);
  }
  expect(host.ended).toBe(false);
});

test("velnor:// links that name no capture are ignored, and the others are handed on as text", async ({
  desktop,
  host,
  operator,
}) => {
  // Held for the captures panel, which shows once the library has a capture.
  const links: [string, string][] = [
    ["velnor://capture/../../sweep-canary", "ignoring"],
    ["velnor://capture/", "ignoring"],
    ["velnor://capture", "ignoring"],
    ["velnor://", "ignoring"],
    ["velnor:capture/abc", "ignoring"],
    ["velnor://settings/../capture/abc", "ignoring"],
    [`velnor://capture/${"x".repeat(100_000)}`, "holding capture xxxx"],
    ["velnor://capture/%2e%2e", "holding capture %2e%2e"],
    ['velnor://capture/"><script>alert(1)</script>', "ignoring"],
    ['velnor://capture/"><img src=x onerror=alert(1)>', 'holding capture "><img'],
    ["velnor://capture/..", "holding capture .."],
  ];
  for (const [link, said] of links) {
    const before = host.log.length;
    await desktop.run(PROGRAM, link);
    await expect.poll(() => host.log.slice(before)).toContain(`deep link: ${said}`);
  }
  expect(host.ended).toBe(false);
  expect(await operator.invoke("captures_list")).toEqual([]);
});
