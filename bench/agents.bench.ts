// What the command-line bridge adds to an agent's tool call.

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { UnauthorizedError, type OAuthClientProvider } from "@modelcontextprotocol/sdk/client/auth.js";
import type { OAuthClientInformationMixed, OAuthTokens } from "@modelcontextprotocol/sdk/shared/auth.js";
import { chmodSync, readFileSync, writeFileSync } from "node:fs";
import { consent } from "../tests/e2e/support/consent_browser.mjs";
import { ROOT } from "../tests/e2e/support/desktop";
import { test } from "../tests/e2e/support/fixtures";
import { controlUrl, signIn } from "../tests/e2e/support/agent";
import { until } from "../tests/e2e/support/wait";
import { atMost, figure, heading, median, percentile } from "./support/report";
import { scratchFolder } from "../tests/e2e/support/scratch";

const CALLS = 1000;

class Agent implements OAuthClientProvider {
  readonly redirectUrl = "http://127.0.0.1:9/callback";
  readonly clientMetadata = {
    client_name: "Bench agent",
    redirect_uris: [this.redirectUrl],
    token_endpoint_auth_method: "none",
  };
  private info?: OAuthClientInformationMixed;
  private saved?: OAuthTokens;
  private verifier = "";
  returned?: Promise<string>;
  clientInformation = () => this.info;
  saveClientInformation = (info: OAuthClientInformationMixed) => void (this.info = info);
  tokens = () => this.saved;
  saveTokens = (tokens: OAuthTokens) => void (this.saved = tokens);
  saveCodeVerifier = (verifier: string) => void (this.verifier = verifier);
  codeVerifier = () => this.verifier;
  redirectToAuthorization = (address: URL) => void (this.returned = consent(address.href));
}

async function timed(call: () => Promise<unknown>): Promise<number> {
  const start = performance.now();
  await call();
  return performance.now() - start;
}

test.use({ hostOptions: { env: { HOME: scratchFolder("bench-home") } } });

test("tool calls through the bridge and straight over HTTP", async ({ host, operator }) => {
  const url = (JSON.parse(readFileSync(`${host.dataDir}/mcp/connection.json`, "utf8")) as { url: string }).url;
  const endpoint = new URL(`${url}/mcp`);
  const agent = new Agent();
  const first = new Client({ name: "bench", version: "1" });
  await first.connect(new StreamableHTTPClientTransport(endpoint, { authProvider: agent })).catch((error: unknown) => {
    if (!(error instanceof UnauthorizedError)) throw error;
  });
  await operator.click("Allow");
  const back = new URL(await agent.returned!);
  await new StreamableHTTPClientTransport(endpoint, { authProvider: agent }).finishAuth(back.searchParams.get("code")!);
  const direct = new Client({ name: "bench", version: "1" });
  await direct.connect(new StreamableHTTPClientTransport(endpoint, { authProvider: agent }));

  const bin = scratchFolder("browser");
  writeFileSync(`${bin}/xdg-open`, `#!/bin/sh\nexec node ${ROOT}tests/e2e/support/consent_browser.mjs "$1"\n`);
  chmodSync(`${bin}/xdg-open`, 0o755);
  const env = { ...host.desktop.env, PATH: `${bin}:${host.desktop.env.PATH}` } as Record<string, string>;
  const bridged = new Client({ name: "bench-bridge", version: "1" });
  const connecting = bridged.connect(
    new StdioClientTransport({ command: `${ROOT}build/release/bin/velnor`, args: ["mcp-bridge"], env }),
  );
  await operator.click("Allow");
  await connecting;

  const call = { name: "list_client_options", arguments: {} };
  const samples = { direct: [] as number[], bridge: [] as number[], health: [] as number[] };
  for (let i = 0; i < CALLS; i++) {
    samples.direct.push(await timed(() => direct.callTool(call)));
    samples.bridge.push(await timed(() => bridged.callTool(call)));
    samples.health.push(await timed(() => fetch(`${host.url}/api/health`).then((answer) => answer.text())));
  }
  heading(`Agents: ${CALLS} cheap tool calls each, interleaved`);
  const p95 = (values: number[]) => percentile(values, 0.95);
  figure("p95 of a tool call straight over HTTP", p95(samples.direct), "ms");
  figure("p95 of a tool call through velnor mcp-bridge", p95(samples.bridge), "ms");
  figure("reference: p95 of /api/health", p95(samples.health), "ms");
  atMost("the bridge's p95 over the direct p95", p95(samples.bridge) - p95(samples.direct), 3, "ms");
  await Promise.all([direct.close(), bridged.close()]);
});

/** From one program, each of an app registered under a new name. */
const CONSENTS = 100;
const SAMPLES = 20;
const REDIRECT = "http://127.0.0.1:9/callback";

async function register(url: string, app: number): Promise<string> {
  const registered = await fetch(`${url}/register`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ client_name: `Waiting agent ${app}`, redirect_uris: [REDIRECT] }),
  });
  return ((await registered.json()) as { client_id: string }).client_id;
}

/** The consent page's post, once the host has it: then it waits for the operator, or gave way to newer ones. */
async function waitingConsent(url: string, client_id: string, gone: AbortSignal): Promise<{ answer: Promise<number> }> {
  const query = new URLSearchParams({
    response_type: "code",
    client_id,
    redirect_uri: REDIRECT,
    code_challenge: "a".repeat(43),
    code_challenge_method: "S256",
  });
  const page = await (await fetch(`${url}/authorize?${query}`)).text();
  const token = /name="consent" value="([^"]+)"/.exec(page)![1]!;
  const posted = fetch(`${url}/authorize`, {
    method: "POST",
    headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body: new URLSearchParams({ consent: token }).toString(),
    redirect: "manual",
    signal: gone,
  });
  return { answer: posted.then(({ status }) => status) };
}

test("a command and a screenshot while consent posts wait for the operator", async ({ host, operator }) => {
  const url = controlUrl(host);
  const { client, agent } = await signIn(operator, url);
  const { available } = await operator.invoke<{ available: { id: string; kind: string }[] }>("list_capture_sources");
  await operator.invoke("set_shared_sources", { sourceIds: [available.find(({ kind }) => kind === "display")!.id] });
  const measure = async () => {
    const command: number[] = [];
    const screenshot: number[] = [];
    for (let i = 0; i < SAMPLES; i++) {
      command.push(await timed(() => operator.invoke("list_microphones")));
      screenshot.push(await timed(() => client.callTool({ name: "take_screenshot", arguments: {} })));
    }
    return { command: median(command), screenshot: median(screenshot) };
  };
  const quiet = await measure();

  const gone = new AbortController();
  let sentBack = 0;
  const posts: Promise<void>[] = [];
  for (let app = 0; app < CONSENTS; app++) {
    const { answer } = await waitingConsent(url, await register(url, app), gone.signal);
    posts.push(
      answer.then(
        () => void sentBack++,
        () => undefined,
      ),
    );
  }
  // Those that gave way are answered at once and the others wait: measured once every post has done one or the other.
  await until("the consent posts to be in", async () => {
    const prompts = await operator.invoke<unknown[]>("list_pending_permissions");
    return sentBack + prompts.length >= CONSENTS;
  });
  const loaded = await measure();
  gone.abort();
  await Promise.all(posts);

  // As many agents' long polls, each of its own session, waiting for a capture.
  const bearer = { Authorization: `Bearer ${agent.tokens()!.access_token}` };
  const sessions = await Promise.all(
    Array.from({ length: CONSENTS }, async (_, poller) => {
      const opened = await fetch(`${url}/poll?name=Poller${poller}`, { headers: bearer });
      return ((await opened.json()) as { session: string }).session;
    }),
  );
  const stopPolls = new AbortController();
  const polls = sessions.map((session) =>
    fetch(`${url}/poll?wait=30&session=${session}`, { headers: bearer, signal: stopPolls.signal }).catch(
      () => undefined,
    ),
  );
  const polled = await measure();
  stopPolls.abort();
  await Promise.all(polls);

  heading(
    `Agents: ${SAMPLES} of each, on a quiet host, after ${CONSENTS} apps' registrations and consent posts, and with ${CONSENTS} long polls`,
  );
  figure("median list_microphones, quiet", quiet.command, "ms");
  figure("median list_microphones, with the posts", loaded.command, "ms");
  figure("median take_screenshot, quiet", quiet.screenshot, "ms");
  figure("median take_screenshot, with the posts", loaded.screenshot, "ms");
  figure("median list_microphones, with the polls", polled.command, "ms");
  figure("median take_screenshot, with the polls", polled.screenshot, "ms");
  atMost("list_microphones: with the posts over quiet", loaded.command - quiet.command, 50, "ms");
  atMost("take_screenshot: with the posts over quiet", loaded.screenshot - quiet.screenshot, 50, "ms");
  atMost("list_microphones: with the polls over quiet", polled.command - quiet.command, 50, "ms");
  atMost("take_screenshot: with the polls over quiet", polled.screenshot - quiet.screenshot, 50, "ms");
  await client.close();
});
