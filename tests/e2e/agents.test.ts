import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { UnauthorizedError, type OAuthClientProvider } from "@modelcontextprotocol/sdk/client/auth.js";
import type {
  OAuthClientInformationMixed,
  OAuthClientMetadata,
  OAuthTokens,
} from "@modelcontextprotocol/sdk/shared/auth.js";
import { spawn } from "node:child_process";
import { chmodSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { createInterface } from "node:readline";
import { ROOT } from "./support/desktop";
import { expect, test } from "./support/fixtures";
import type { Host } from "./support/host";
import type { Operator } from "./support/operator";
import { consent } from "./support/consent_browser.mjs";

const CLI = `${ROOT}build/release/bin/velnor`;

function controlUrl(host: Host): string {
  return (JSON.parse(readFileSync(`${host.dataDir}/mcp/connection.json`, "utf8")) as { url: string }).url;
}

/** An agent's OAuth client as the SDK expects one; its browser is `consent`. */
class Agent implements OAuthClientProvider {
  readonly redirectUrl = "http://127.0.0.1:9/callback";
  private info?: OAuthClientInformationMixed;
  private saved?: OAuthTokens;
  private verifier = "";
  /** Where the browser came back to, once the operator has answered. */
  returned?: Promise<string>;

  get clientMetadata(): OAuthClientMetadata {
    return {
      client_name: "SDK agent",
      redirect_uris: [this.redirectUrl],
      grant_types: ["authorization_code", "refresh_token"],
      response_types: ["code"],
      token_endpoint_auth_method: "none",
    };
  }
  clientInformation() {
    return this.info;
  }
  saveClientInformation(info: OAuthClientInformationMixed) {
    this.info = info;
  }
  tokens() {
    return this.saved;
  }
  saveTokens(tokens: OAuthTokens) {
    this.saved = tokens;
  }
  saveCodeVerifier(verifier: string) {
    this.verifier = verifier;
  }
  codeVerifier() {
    return this.verifier;
  }
  redirectToAuthorization(address: URL) {
    this.returned = consent(address.href);
  }
  get clientId(): string {
    return this.info!.client_id;
  }
}

async function allowInSettings(operator: Operator): Promise<void> {
  await operator.click("Allow");
}

/** Signs the SDK's client in through the host's OAuth server, the operator allowing it in Settings. */
async function signIn(operator: Operator, url: string): Promise<{ client: Client; agent: Agent }> {
  const agent = new Agent();
  const endpoint = new URL(`${url}/mcp`);
  const first = new Client({ name: "sdk-test", version: "1.0.0" });
  await expect(first.connect(new StreamableHTTPClientTransport(endpoint, { authProvider: agent }))).rejects.toThrow(
    UnauthorizedError,
  );
  await allowInSettings(operator);
  const back = new URL(await agent.returned!);
  const transport = new StreamableHTTPClientTransport(endpoint, { authProvider: agent });
  await transport.finishAuth(back.searchParams.get("code")!);
  const client = new Client({ name: "sdk-test", version: "1.0.0" });
  await client.connect(new StreamableHTTPClientTransport(endpoint, { authProvider: agent }));
  return { client, agent };
}

async function allowTerminals(operator: Operator, clientId: string): Promise<void> {
  await operator.invoke("set_terminal_enabled", { enabled: true });
  await operator.invoke("set_principal_permission", {
    kind: "agent",
    id: clientId,
    resource: "terminal",
    setting: "allow",
  });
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
  const folder = mkdtempSync(`${tmpdir()}/velnor-agent-`);
  const result = await client.callTool({ name: "run_command", arguments: { command: "pwd", cwd: folder } });
  expect(result.isError).toBe(false);
  expect((result.structuredContent as { stdout: string }).stdout).toBe(`${folder}\n`);
  const apps = await operator.invoke<{ clientId: string; toolCalls: number }[]>("list_oauth_clients");
  expect(apps.find(({ clientId }) => clientId === agent.clientId)?.toolCalls).toBe(1);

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

/** What the CLI needs from the desktop, with a browser that is the consent stand-in. */
function cliEnv(host: Host): NodeJS.ProcessEnv {
  const bin = mkdtempSync(`${tmpdir()}/velnor-browser-`);
  const opener = `${bin}/xdg-open`;
  writeFileSync(opener, `#!/bin/sh\nexec node ${ROOT}tests/e2e/support/consent_browser.mjs "$1"\n`);
  chmodSync(opener, 0o755);
  return { ...host.desktop.env, PATH: `${bin}:${host.desktop.env.PATH}` };
}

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
  const ended = new Promise((resolve) => watcher.once("exit", resolve));
  expect(await operator.invoke("terminate_watcher", { id: listed!.id })).toBe(true);
  await ended;
  await expect.poll(() => operator.invoke<Watcher[]>("list_watchers")).toHaveLength(0);
});
