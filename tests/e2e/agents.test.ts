import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createInterface } from "node:readline";
import { CLI, cliEnv } from "./support/cli";
import { allowInSettings, controlUrl, signIn } from "./support/agent";
import { consent } from "./support/consent_browser.mjs";
import { expect, test } from "./support/fixtures";
import type { Operator } from "./support/operator";
import { scratchFolder } from "./support/scratch";

async function allowTerminals(operator: Operator, clientId: string): Promise<void> {
  await operator.invoke("set_terminal_enabled", { enabled: true });
  await operator.setPermission({ kind: "agent", id: clientId }, "terminal", "allow");
}

test("the MCP server is at the session port plus one, or an ephemeral one, and names itself in the log", async ({
  host,
}) => {
  const url = controlUrl(host);
  expect(url).toMatch(/^http:\/\/127\.0\.0\.1:\d+$/);
  await host.waitForLog(`Velnor MCP server on ${url}/mcp (loopback only, OAuth)`);
  const port = Number(new URL(url).port);
  if (port !== host.port + 1) await host.waitForLog(`MCP port ${host.port + 1} unavailable`);
});

test("the SDK's client signs in over HTTP, lists and calls tools, and is refused once revoked", async ({
  host,
  operator,
}) => {
  const url = controlUrl(host);
  expect((await fetch(`${url}/mcp`, { method: "POST", body: "{}" })).status).toBe(401);
  const refused = await fetch(`${url}/mcp`, { method: "POST", headers: { Origin: "http://evil.example" } });
  expect(refused.status).toBe(403);

  const { client, agent } = await signIn(operator, url);
  expect((await client.listTools()).tools.map(({ name }) => name)).not.toContain("run_command");
  await operator.invoke("set_mcp_tool_enabled", { name: "run_command", enabled: true });
  expect((await client.listTools()).tools.map(({ name }) => name)).toContain("run_command");

  await allowTerminals(operator, agent.clientId);
  const folder = scratchFolder("agent");
  const result = await client.callTool({ name: "run_command", arguments: { command: "pwd", cwd: folder } });
  expect(result.isError).toBe(false);
  expect((result.structuredContent as { stdout: string }).stdout).toBe(`${folder}\n`);
  const apps = await operator.invoke<{ clientId: string; toolCalls: number }[]>("list_oauth_clients");
  expect(apps.find(({ clientId }) => clientId === agent.clientId)?.toolCalls).toBe(1);

  const { available } = await operator.invoke<{ available: { id: string; kind: string }[] }>("list_capture_sources");
  const display = available.find(({ kind }) => kind === "display")!;
  await operator.invoke("set_shared_sources", { sourceIds: [display.id] });
  const shot = await client.callTool({ name: "take_screenshot", arguments: {} });
  expect(shot.isError).toBe(false);
  const content = shot.content as { type: string; mimeType?: string; uri?: string }[];
  expect(content.find(({ type }) => type === "image")?.mimeType).toBe("image/png");
  const link = content.find(({ type }) => type === "resource_link")!.uri!;
  expect(link).toMatch(/^velnor:\/\/capture\/capture-/);
  const listed = await client.callTool({ name: "list_captures", arguments: {} });
  const { captures } = listed.structuredContent as { captures: { id: string }[] };
  expect(captures.map(({ id }) => `velnor://capture/${id}`)).toContain(link);

  await operator.invoke("revoke_oauth_client", { clientId: agent.clientId });
  const token = agent.tokens()!.access_token;
  const after = await fetch(`${url}/mcp`, {
    method: "POST",
    headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ jsonrpc: "2.0", id: 1, method: "ping" }),
  });
  expect(after.status).toBe(401);
  expect(after.headers.get("www-authenticate")).toContain("resource_metadata=");
  await client.close();
});

/** A program that signs in under a new name each time: gives where each of its browsers is sent back to. */
/**
 * Opens Activity with the desktop's mouse and waits for the agent that follows the captures under `name` to show on
 * its Agents card and as one watcher in the sidebar. `gone` waits for both to go.
 */
async function followerOnActivity(operator: Operator, name: string): Promise<{ gone: () => Promise<void> }> {
  await operator.clickOnScreen("Activity");
  const agents = () => operator.text('[aria-label="Agents"]');
  const sidebar = () => operator.text('.sidebar [role="status"]');
  await expect.poll(agents).toContain(name);
  await expect.poll(sidebar).toContain("1 watcher");
  expect(await operator.text("main")).not.toContain("All quiet");
  return {
    gone: async () => {
      await expect.poll(agents).toBe("");
      await expect.poll(sidebar).not.toContain("watcher");
    },
  };
}

async function signInFlood(url: string, count: number): Promise<Promise<string>[]> {
  const redirect = "http://127.0.0.1:9/callback";
  const flood: Promise<string>[] = [];
  for (let i = 0; i < count; i++) {
    const registered = await fetch(`${url}/register`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ client_name: `Flood ${i}`, redirect_uris: [redirect] }),
    });
    expect(registered.status).toBe(201);
    const { client_id } = (await registered.json()) as { client_id: string };
    const query = new URLSearchParams({
      response_type: "code",
      client_id,
      redirect_uri: redirect,
      code_challenge: "a".repeat(43),
      code_challenge_method: "S256",
    });
    flood.push(consent(`${url}/authorize?${query}`));
  }
  return flood;
}

test("after a flood of sign-ins from one program a newcomer signs in, and Settings refuses the rest at once", async ({
  host,
  operator,
}) => {
  const url = controlUrl(host);
  const flood = await signInFlood(url, 100);
  // The newest wait for the operator, together in one card; the others were sent back.
  await expect.poll(() => operator.text("dialog[open]")).toContain("16 agent apps ask to sign in");
  for (const back of flood.slice(0, 84))
    expect(new URL(await back).searchParams.get("error")).toBe("temporarily_unavailable");
  await operator.screenshot(test.info().outputPath("sign-in-flood.png"));

  const { client } = await signIn(operator, url, (settings) => settings.click("Allow SDK agent"));
  await expect.poll(() => operator.text("dialog[open]")).toContain("15 agent apps ask to sign in");
  await operator.click("Deny all 15");
  const refused = async (back: Promise<string>) => new URL(await back).searchParams.get("error");
  expect(await refused(flood[84]!)).toBe("temporarily_unavailable");
  for (const back of flood.slice(85)) expect(await refused(back)).toBe("access_denied");
  expect(await operator.invoke<unknown[]>("list_pending_permissions")).toEqual([]);

  const { available } = await operator.invoke<{ available: { id: string; kind: string }[] }>("list_capture_sources");
  await operator.invoke("set_shared_sources", { sourceIds: [available.find(({ kind }) => kind === "display")!.id] });
  const shot = await client.callTool({ name: "take_screenshot", arguments: {} });
  expect(shot.isError).toBe(false);
  expect((shot.content as { type: string; mimeType?: string }[]).find(({ type }) => type === "image")?.mimeType).toBe(
    "image/png",
  );
  await client.close();
});

test("an agent's recording asks the operator in Settings before it records the computer's sound", async ({
  host,
  operator,
}) => {
  const { client } = await signIn(operator, controlUrl(host));
  const { available } = await operator.invoke<{ available: { id: string; kind: string }[] }>("list_capture_sources");
  await operator.invoke("set_shared_sources", { sourceIds: [available.find(({ kind }) => kind === "display")!.id] });
  const started = client.callTool({ name: "start_recording", arguments: { system_audio: true } });
  await expect.poll(() => operator.text()).toContain("Record audio");
  await operator.screenshot(test.info().outputPath("record-audio-asked.png"));
  expect(await operator.invoke<{ recording: boolean }>("get_recording_status")).toMatchObject({ recording: false });
  await allowInSettings(operator);
  expect((await started).isError).toBe(false);
  expect(await operator.invoke<{ recording: boolean }>("get_recording_status")).toMatchObject({ recording: true });
  const stopped = await client.callTool({ name: "stop_recording", arguments: {} });
  expect(stopped.isError).toBe(false);
  await client.close();
});

test("through velnor mcp-bridge the SDK's client signs in once and keeps its tokens for the next start", async ({
  host,
  operator,
}) => {
  const env = cliEnv(host) as Record<string, string>;
  const bridged = new Client({ name: "bridge-test", version: "1.0.0" });
  const connecting = bridged.connect(new StdioClientTransport({ command: CLI, args: ["mcp-bridge"], env }));
  await allowInSettings(operator);
  await connecting;
  expect((await bridged.listTools()).tools).toBeDefined();
  await bridged.close();

  const stored = readFileSync(`${env.XDG_CONFIG_HOME}/velnor/credentials.json`, "utf8");
  expect(JSON.parse(stored).refresh_token).toBeTruthy();
  // The second start needs nobody in Settings.
  const again = new Client({ name: "bridge-test", version: "1.0.0" });
  await again.connect(new StdioClientTransport({ command: CLI, args: ["mcp-bridge"], env }));
  await again.ping();
  await again.close();
});

test("velnor watch is a numbered watcher that the operator can end", async ({ host, operator }) => {
  const env = cliEnv(host);
  const watcher = spawn(CLI, ["watch"], { env, stdio: ["ignore", "pipe", "inherit"] });
  await allowInSettings(operator);
  const lines = createInterface({ input: watcher.stdout! });
  const first = await new Promise<string>((resolve) => lines.once("line", resolve));
  expect(first).toMatch(/^WATCHING id=\d+$/);

  type Watcher = { id: number; name: string };
  await expect.poll(() => operator.invoke<Watcher[]>("list_watchers")).toHaveLength(1);
  const [listed] = await operator.invoke<Watcher[]>("list_watchers");
  expect(typeof listed!.id).toBe("number");
  await expect
    .poll(() => operator.invoke<{ summary: string }>("get_activity"))
    .toMatchObject({
      summary: expect.stringContaining("1 watcher"),
    });
  // The captures panel names who watches.
  expect(await operator.invoke<{ watcher: string | null }>("captures_get_state")).toMatchObject({
    watcher: "velnor watch",
  });
  // Settings lists it among the agents, and stops it.
  await operator.click("Agent apps");
  await expect.poll(() => operator.text('[aria-label="Following captures"]')).toContain("velnor watch");
  await operator.screenshot(test.info().outputPath("watchers.png"));
  const ended = new Promise((resolve) => watcher.once("exit", resolve));
  await operator.click("Stop watching", "Following captures");
  await ended;
  await expect.poll(() => operator.invoke<Watcher[]>("list_watchers")).toHaveLength(0);
  await expect.poll(() => operator.text('[aria-label="Following captures"]')).toBe("");
  expect(await operator.invoke("terminate_watcher", { id: listed!.id }), "gone already").toBe(false);
});

test("Activity shows an agent that watches, and its Stop watching clicked with the desktop's mouse ends the watch", async ({
  host,
  operator,
}, info) => {
  const watcher = spawn(CLI, ["watch"], { env: cliEnv(host), stdio: ["ignore", "pipe", "inherit"] });
  await allowInSettings(operator);
  const lines = createInterface({ input: watcher.stdout! });
  expect(await new Promise<string>((resolve) => lines.once("line", resolve))).toMatch(/^WATCHING id=\d+$/);

  const activity = await followerOnActivity(operator, "velnor watch");
  await operator.screenshot(info.outputPath("activity-watcher.png"));

  const ended = new Promise((resolve) => watcher.once("exit", resolve));
  await operator.clickOnScreen("Stop watching", "Agents");
  await ended;
  await activity.gone();
  await operator.screenshot(info.outputPath("activity-after-stop.png"));
});

test("Activity shows an agent that polls, and its Stop watching clicked with the desktop's mouse ends velnor poll", async ({
  host,
  operator,
}, info) => {
  const poller = spawn(CLI, ["poll"], { env: cliEnv(host), stdio: ["ignore", "pipe", "pipe"] });
  let said = "";
  poller.stderr!.on("data", (bytes: Buffer) => (said += bytes.toString()));
  const ended = new Promise<number | null>((resolve) => poller.once("exit", resolve));
  await allowInSettings(operator);

  const activity = await followerOnActivity(operator, "velnor poll");
  // The row is known by a number of its own: the session's id, which reads its lines, stays with the agent.
  const [session] = await operator.invoke<{ number: number; name: string }[]>("list_poll_sessions");
  expect(session).toMatchObject({ number: expect.any(Number), name: "velnor poll" });
  expect(JSON.stringify(await operator.invoke("get_activity"))).not.toContain("poll_");
  await operator.screenshot(info.outputPath("activity-poller.png"));

  await operator.clickOnScreen("Agent apps");
  await expect.poll(() => operator.text('[aria-label="Following captures"]')).toContain("velnor poll");
  await operator.screenshot(info.outputPath("following-poller.png"));

  await operator.clickOnScreen("Activity");
  await operator.clickOnScreen("Stop watching", "Agents");
  expect(await ended, said).toBe(1);
  expect(said.trimEnd().split("\n").at(-1)).toBe("velnor: Velnor's operator stopped this poll session");
  await activity.gone();
  await operator.screenshot(info.outputPath("activity-after-poll-stop.png"));
  expect(await operator.invoke("stop_poll_session", { number: session!.number }), "gone already").toBe(false);
});

test.describe("with a home folder of the test's own", () => {
  const home = scratchFolder("home");
  test.use({ hostOptions: { env: { HOME: home } } });

  test("Settings sets agent programs up and leaves the rest of their files as it was", async ({ operator }) => {
    type Program = { id: string; installed: boolean; configPath: string };
    const programs = await operator.invoke<Program[]>("install_mcp", { target: "cursor" });
    expect(programs.find(({ id }) => id === "cursor")).toMatchObject({ installed: true });
    expect(JSON.parse(readFileSync(`${home}/.cursor/mcp.json`, "utf8")).mcpServers.velnor.args).toEqual(["mcp-bridge"]);

    const codex = '# mine\nmodel = "o3"  # inline\n\n[mcp_servers.other]\ncommand = "x"\n';
    mkdirSync(`${home}/.codex`, { recursive: true });
    writeFileSync(`${home}/.codex/config.toml`, codex);
    await operator.invoke("install_mcp", { target: "codex" });
    expect(readFileSync(`${home}/.codex/config.toml`, "utf8")).toContain("[mcp_servers.velnor]");
    await operator.invoke("uninstall_mcp", { target: "codex" });
    expect(readFileSync(`${home}/.codex/config.toml`, "utf8")).toBe(codex);

    await expect(operator.invoke("install_mcp", { target: "Claude" })).rejects.toThrow('Unknown agent "Claude".');
    const claude = (await operator.invoke<Program[]>("get_mcp_targets")).find(({ id }) => id === "claude")!;
    expect(existsSync(claude.configPath)).toBe(false);
  });
});
