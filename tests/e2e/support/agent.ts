import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { UnauthorizedError, type OAuthClientProvider } from "@modelcontextprotocol/sdk/client/auth.js";
import type {
  OAuthClientInformationMixed,
  OAuthClientMetadata,
  OAuthTokens,
} from "@modelcontextprotocol/sdk/shared/auth.js";
import { readFileSync } from "node:fs";
import { expect } from "./fixtures";
import type { Host } from "./host";
import type { Operator } from "./operator";
import { consent } from "./consent_browser.mjs";

export function controlUrl(host: Host): string {
  return (JSON.parse(readFileSync(`${host.dataDir}/mcp/connection.json`, "utf8")) as { url: string }).url;
}

/** An agent's OAuth client as the SDK expects one; its browser is `consent`. */
export class Agent implements OAuthClientProvider {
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

export async function allowInSettings(operator: Operator): Promise<void> {
  await operator.click("Allow");
}

/** Signs the SDK's client in through the host's OAuth server, the operator allowing it in Settings. */
export async function signIn(
  operator: Operator,
  url: string,
  allow = allowInSettings,
): Promise<{ client: Client; agent: Agent }> {
  const agent = new Agent();
  const endpoint = new URL(`${url}/mcp`);
  const first = new Client({ name: "sdk-test", version: "1.0.0" });
  await expect(first.connect(new StreamableHTTPClientTransport(endpoint, { authProvider: agent }))).rejects.toThrow(
    UnauthorizedError,
  );
  await allow(operator);
  const back = new URL(await agent.returned!);
  const transport = new StreamableHTTPClientTransport(endpoint, { authProvider: agent });
  await transport.finishAuth(back.searchParams.get("code")!);
  const client = new Client({ name: "sdk-test", version: "1.0.0" });
  await client.connect(new StreamableHTTPClientTransport(endpoint, { authProvider: agent }));
  return { client, agent };
}
