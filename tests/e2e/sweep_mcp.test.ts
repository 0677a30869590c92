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
    await operator.invoke("set_principal_permission", {
      kind: "agent",
      id: agent.clientId,
      resource,
      setting: "allow",
    });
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
