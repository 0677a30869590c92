// Bad arguments to every MCP tool, and bad JSON-RPC, from a signed-in agent: each request gets an answer that says
// what was wrong, the operator is never left with a question that nobody asked, and the library keeps what it held.

import { readFile, writeFile } from "node:fs/promises";
import { controlUrl, signIn } from "./support/agent";
import { expect, test } from "./support/fixtures";
import { putScreenshot } from "./support/library";
import type { Operator } from "./support/operator";

const ESCAPE = "../../../sweep-canary";
const RESOURCES = ["input", "terminal", "drawing", "foreground", "camera", "audio", "virtual-monitor"];

type Schema = { properties?: Record<string, { type?: string }> };
type Tool = { name: string; inputSchema: Schema };

/** Bad values for a property of a kind; any kind gets the wrong kinds too. */
function badValues(type: string | undefined): [string, string][] {
  const wrong: [string, string][] = [
    ["null", "null"],
    ["a list", `[${JSON.stringify(ESCAPE)}]`],
    ["an object", `{"id":${JSON.stringify(ESCAPE)},"width":1e308}`],
    ["deep", `${"[".repeat(5000)}${"]".repeat(5000)}`],
  ];
  switch (type) {
    case "string":
      return [
        ["escaping", JSON.stringify(ESCAPE)],
        ["absolute", '"/etc/passwd"'],
        ["empty", '""'],
        ["long", JSON.stringify("x".repeat(1 << 20))],
        ["a number", "1e308"],
        ...wrong,
      ];
    case "integer":
    case "number":
      return [
        ["huge", "1e308"],
        ["past 64 bits", "18446744073709551616"],
        ["negative", "-1"],
        ["zero", "0"],
        ["a fraction", "0.5"],
        ["a numeral", '"5"'],
        ...wrong,
      ];
    case "object":
      return [
        ["huge sizes", '{"width":1e308,"height":-1e308}'],
        ["wrong members", '{"width":"a","height":[]}'],
        ["a string", JSON.stringify(ESCAPE)],
        ...wrong.slice(0, 2),
      ];
    default:
      return wrong;
  }
}

/** The JSON-RPC requests of one tool: each property bad alone, then whole arguments that are wrong. */
function requests(tool: Tool): [string, string][] {
  const call = (args: string) =>
    `{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"${tool.name}","arguments":${args}}}`;
  const made: [string, string][] = [];
  for (const [key, { type }] of Object.entries(tool.inputSchema.properties ?? {})) {
    for (const [bad, value] of badValues(type)) made.push([`${key} ${bad}`, call(`{"${key}":${value}}`)]);
    made.push([`${key} repeated`, call(`{"${key}":${JSON.stringify(ESCAPE)},"${key}":1e308}`)]);
  }
  made.push(["unknown member", call('{"bogus":1}')]);
  made.push(["arguments a list", call("[1,2]")]);
  made.push(["arguments a string", call('"x"')]);
  made.push(["no arguments", `{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"${tool.name}"}}`]);
  return made;
}

/** Bad JSON-RPC, whatever the tool. */
const PROTOCOL: [string, string][] = [
  ["not JSON", "{"],
  ["binary", "\u0000\u00ff\u00fe"],
  ["a list", "[]"],
  ["a batch of garbage", '[1,{"jsonrpc":"2.0"},null]'],
  ["no method", '{"jsonrpc":"2.0","id":1}'],
  ["unknown method", '{"jsonrpc":"2.0","id":1,"method":"../../x"}'],
  ["unknown tool", '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"../../x","arguments":{}}}'],
  ["repeated method", '{"jsonrpc":"2.0","id":1,"method":"ping","method":"tools/call"}'],
  ["huge id", '{"jsonrpc":"2.0","id":1e308,"method":"ping"}'],
  ["id an object", '{"jsonrpc":"2.0","id":{"a":1},"method":"ping"}'],
  ["params a string", '{"jsonrpc":"2.0","id":1,"method":"tools/list","params":"x"}'],
  ["deep", `{"jsonrpc":"2.0","id":1,"method":"ping","params":${"[".repeat(5000)}${"]".repeat(5000)}}`],
];

class Endpoint {
  private session = "";

  constructor(
    private readonly url: string,
    private readonly token: string,
  ) {}

  /** The status and the JSON-RPC answer, unwrapped from a stream of events when it comes as one. */
  async post(body: string): Promise<{ status: number; text: string }> {
    const headers: Record<string, string> = {
      Authorization: `Bearer ${this.token}`,
      "Content-Type": "application/json",
      Accept: "application/json, text/event-stream",
      "MCP-Protocol-Version": "2025-06-18",
    };
    if (this.session) headers["Mcp-Session-Id"] = this.session;
    const response = await fetch(`${this.url}/mcp`, { method: "POST", headers, body });
    this.session = response.headers.get("mcp-session-id") ?? this.session;
    const text = await response.text();
    const data = text.split("\n").find((line) => line.startsWith("data: "));
    return { status: response.status, text: data ? data.slice(6) : text };
  }

  async initialize(): Promise<void> {
    const params = { protocolVersion: "2025-06-18", capabilities: {}, clientInfo: { name: "sweep", version: "1" } };
    await this.post(JSON.stringify({ jsonrpc: "2.0", id: 0, method: "initialize", params }));
    await this.post('{"jsonrpc":"2.0","method":"notifications/initialized"}');
  }
}

/** Says no to every question that the agent's calls put to the operator, until `done` settles. */
async function denyQuestions(operator: Operator, done: Promise<unknown>): Promise<void> {
  let settled = false;
  void done.finally(() => (settled = true));
  while (!settled) {
    type Pending = { requestId: string }[];
    for (const { requestId } of await operator.invoke<Pending>("list_pending_permissions")) {
      await operator.invoke("respond_permission", { requestId, allowed: false, grant: "session" }).catch(() => {});
    }
    for (const { requestId } of await operator.invoke<Pending>("list_pending_agent_connections")) {
      await operator
        .invoke("respond_agent_connection", { requestId, approve: false, grant: "session" })
        .catch(() => {});
    }
    await Promise.race([done, new Promise((wait) => setTimeout(wait, 100))]);
  }
}

test("every tool answers bad arguments and every bad request gets a clear answer", async ({
  desktop,
  host,
  operator,
}) => {
  test.setTimeout(600_000);
  const shot = await putScreenshot(desktop, host.dataDir, "capture-20260802-143101-000-skarun");
  const picture = await readFile(shot);
  await writeFile(`${host.dataDir}/../sweep-canary`, "still here");
  const { available } = await operator.invoke<{ available: { id: string }[] }>("list_capture_sources");
  await operator.invoke("set_shared_sources", { sourceIds: [available[0]!.id] });
  await operator.invoke("set_terminal_enabled", { enabled: true });
  await operator.invoke("set_experiment_enabled", { feature: "accessibility-tree", enabled: true });

  const { client, agent } = await signIn(operator, controlUrl(host));
  await client.close();
  for (const resource of RESOURCES) {
    await operator.setPermission({ kind: "agent", id: agent.clientId }, resource, "allow");
  }
  const endpoint = new Endpoint(controlUrl(host), agent.tokens()!.access_token);
  await endpoint.initialize();
  await operator.invoke("set_mcp_tool_enabled", { name: "run_command", enabled: true });
  const listed = JSON.parse((await endpoint.post('{"jsonrpc":"2.0","id":1,"method":"tools/list"}')).text);
  const tools = listed.result.tools as Tool[];
  expect(tools.map(({ name }) => name)).toContain("run_command");

  // A tool's failure is a result that says why; only a request that isn't one is a protocol error.
  const said = (text: string) => {
    const answer = JSON.parse(text || "null");
    if (answer?.error) return `error ${answer.error.message}`;
    if (answer?.result?.isError) return `isError ${answer.result.content?.[0]?.text ?? ""}`;
    return answer?.result ? "ok" : "";
  };
  const outcomes: { tool: string; bad: string; status: number; said: string }[] = [];
  const cases = [
    ...PROTOCOL.map(([bad, body]) => ({ tool: "", bad, body })),
    ...tools.flatMap((tool) => requests(tool).map(([bad, body]) => ({ tool: tool.name, bad, body }))),
  ];
  for (const { tool, bad, body } of cases) {
    const answer = endpoint.post(body);
    await denyQuestions(operator, answer);
    const { status, text } = await answer;
    outcomes.push({ tool, bad, status, said: status === 202 ? "" : said(text).slice(0, 300) });
    expect(host.ended, `Velnor after ${tool} ${bad}`).toBe(false);
  }
  await writeFile(test.info().outputPath("outcomes.json"), JSON.stringify(outcomes, null, 1));

  expect(outcomes.filter((outcome) => /task failed/.test(outcome.said))).toEqual([]);
  // Arguments that no JSON reader takes make the request unreadable: a parse error, as for any other.
  const answered = ({ status, said }: (typeof outcomes)[number]) =>
    (status === 200 && said !== "") || (status === 400 && said.startsWith("error "));
  expect(outcomes.filter((outcome) => outcome.tool && !answered(outcome))).toEqual([]);
  expect(outcomes.filter((outcome) => !outcome.tool && outcome.status >= 500)).toEqual([]);
  expect(await readFile(shot)).toEqual(picture);
  expect(await readFile(`${host.dataDir}/../sweep-canary`, "utf8")).toBe("still here");
  expect((await endpoint.post('{"jsonrpc":"2.0","id":9,"method":"ping"}')).text).toContain('"id":9');
});

/** Requests to the sign-in and feed endpoints, each as a stranger could send it; `bearer` adds the agent's token.
 * Those marked `taken` are well formed however large, and are answered as any other. */
type Request = { name: string; method: string; path: string; body?: string; form?: boolean; bearer?: boolean };
const ENDPOINTS: (Request & { taken?: boolean })[] = [
  { name: "register, not JSON", method: "POST", path: "/register", body: "{" },
  { name: "register, a list", method: "POST", path: "/register", body: "[]" },
  { name: "register, redirects of the wrong kind", method: "POST", path: "/register", body: '{"redirect_uris":5}' },
  ...["javascript:alert(1)", "file:///etc/passwd", "http://evil.example/cb", "", "../../x"].map((uri) => ({
    name: `register, redirect ${uri || "empty"}`,
    method: "POST",
    path: "/register",
    body: JSON.stringify({ redirect_uris: [uri], token_endpoint_auth_method: "none" }),
  })),
  {
    name: "register, ten thousand redirects and a huge name",
    method: "POST",
    path: "/register",
    body: JSON.stringify({
      client_name: "x".repeat(1 << 20),
      redirect_uris: Array(10_000).fill("http://127.0.0.1:9/cb"),
    }),
    taken: true,
  },
  {
    name: "register, a repeated key",
    method: "POST",
    path: "/register",
    body: '{"redirect_uris":["http://127.0.0.1:9/cb"],"redirect_uris":["javascript:x"]}',
  },
  { name: "authorize, nothing", method: "GET", path: "/authorize" },
  {
    name: "authorize, an unknown client",
    method: "GET",
    path: "/authorize?response_type=code&client_id=../../x&redirect_uri=http://127.0.0.1:9/cb&code_challenge=a&code_challenge_method=S256",
  },
  {
    name: "authorize, repeated parameters and a plain challenge",
    method: "GET",
    path: "/authorize?client_id=a&client_id=b&code_challenge_method=plain&redirect_uri=javascript:x",
  },
  { name: "consent, a forged token", method: "POST", path: "/authorize", body: "consent=forged", form: true },
  { name: "consent, repeated tokens", method: "POST", path: "/authorize", body: "consent=a&consent=b", form: true },
  { name: "consent, not a form", method: "POST", path: "/authorize", body: '{"consent":"a"}' },
  { name: "token, nothing", method: "POST", path: "/token", body: "", form: true },
  {
    name: "token, a forged code",
    method: "POST",
    path: "/token",
    body: "grant_type=authorization_code&code=forged&code_verifier=x&client_id=../../x&redirect_uri=http://127.0.0.1:9/cb",
    form: true,
  },
  {
    name: "token, a forged refresh",
    method: "POST",
    path: "/token",
    body: "grant_type=refresh_token&refresh_token=x",
    form: true,
  },
  {
    name: "token, an unknown grant",
    method: "POST",
    path: "/token",
    body: "grant_type=../../x&grant_type=password",
    form: true,
  },
  { name: "token, percent signs", method: "POST", path: "/token", body: "grant_type=%ZZ%&code=%", form: true },
  { name: "watch, no token", method: "GET", path: "/watch?name=x" },
  {
    name: "poll, a name with a line break",
    method: "GET",
    path: "/poll?name=a%0d%0aWATCHING%20id=1",
    bearer: true,
    taken: true,
  },
  { name: "poll, a huge name", method: "GET", path: `/poll?name=${"x".repeat(100_000)}`, bearer: true },
  { name: "poll, posted", method: "POST", path: "/poll", body: "{", bearer: true },
  { name: "metadata, with a tail", method: "GET", path: "/.well-known/oauth-authorization-server/../../x" },
  { name: "an unknown path", method: "GET", path: "/../../etc/passwd" },
];

test("the sign-in and feed endpoints refuse bad requests with a reason, and the agent's sign-in still holds", async ({
  host,
  operator,
}) => {
  const url = controlUrl(host);
  const { client, agent } = await signIn(operator, url);
  const token = agent.tokens()!.access_token;
  const answers: { name: string; status: number; taken: boolean }[] = [];
  for (const { name, method, path, body, form, bearer, taken = false } of ENDPOINTS) {
    const headers: Record<string, string> = {
      "Content-Type": form ? "application/x-www-form-urlencoded" : "application/json",
    };
    if (bearer) headers.Authorization = `Bearer ${token}`;
    const response = await fetch(`${url}${path}`, { method, headers, body, redirect: "manual" });
    await response.body?.cancel();
    answers.push({ name, status: response.status, taken });
  }
  // None is a fault of the server's: the bad are refused, and the well-formed answered.
  expect(answers.filter(({ status, taken }) => (taken ? status >= 300 : status < 400 || status >= 500))).toEqual([]);
  expect(host.ended).toBe(false);
  await client.ping();
  await client.close();
});
