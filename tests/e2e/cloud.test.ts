import { createPublicKey, verify } from "node:crypto";
import type { Credential } from "../../web/client/protocol/messages";
import { Cloud } from "./support/cloud";
import { test as base, expect } from "./support/fixtures";
import type { Host } from "./support/host";
import type { Operator } from "./support/operator";
import { Remote } from "./support/remote";
import { Scene } from "./support/scene";
import { expectScene, videoRates } from "./support/stream";
import { until } from "./support/wait";

const test = base.extend<{ cloud: Cloud }>({
  cloud: async ({}, use) => {
    const cloud = await Cloud.start();
    // The address is one that the host refuses to open, so no browser starts.
    const grant = { device_code: "device", user_code: "WDJB-MJHT", verification_uri: "cloud.invalid/device" };
    await cloud.answer("POST /api/auth/device/code", { ...grant, interval: 1 });
    await cloud.answer("POST /api/auth/device/token", { error: "authorization_pending" }, 400);
    await cloud.answer("POST /api/auth/api-key/create", { key: "secret-key", id: "k1" });
    await cloud.answer("GET /api/auth/get-session", { user: { email: "ann@example.org" } });
    await use(cloud);
    await cloud.stop();
  },
  hostOptions: ({ cloud }, use) => use({ env: { VELNOR_CLOUD_API: cloud.origin } }),
});

const expectText = (operator: Operator, text: string) => expect.poll(() => operator.text()).toContain(text);

async function signIn(operator: Operator, cloud: Cloud) {
  await operator.click("Cloud");
  await operator.click("Sign in");
  await expectText(operator, "WDJB-MJHT");
  await cloud.answer("POST /api/auth/device/token", { access_token: "bearer" });
  await expectText(operator, "ann@example.org");
}

async function acceptRegistration(host: Host, operator: Operator, cloud: Cloud, count: number, ...peers: string[]) {
  await until("the host at the relay", () => host.log.split("broker socket connected").length > count);
  await cloud.tellHost({ type: "registered", iceServers: [] });
  for (const peer of peers) await cloud.tellHost({ type: "peer-joined", peer });
  await expectText(operator, "Online");
}

function signedBy(publicKey: string, message: string, signature: string): boolean {
  const x = Buffer.from(publicKey, "base64").toString("base64url");
  const key = createPublicKey({ format: "jwk", key: { kty: "OKP", crv: "Ed25519", x } });
  return verify(null, Buffer.from(message), key, Buffer.from(signature, "base64"));
}

test("the operator signs in, sends feedback, looks for an update and signs out", async ({ host, operator, cloud }) => {
  await signIn(operator, cloud);

  await operator.click("About");
  await operator.click("Send");
  await expectText(operator, "write something first");
  await operator.click("Feedback", "Feedback");
  await operator.press("h");
  await until("the typed text", () => operator.page.evaluate(() => document.querySelector("textarea")?.value === "h"));
  await cloud.answer("POST /v1/feedback", {});
  await operator.click("Send");
  await expectText(operator, "Sent. Thank you!");
  await operator.click("Check for updates");
  await expectText(operator, "this build has no key to check updates with");

  await operator.click("Cloud");
  await operator.click("Sign out");
  await expectText(operator, "Not signed in");
  expect(host.log).not.toContain("secret-key");
});

test("a tablet pairs and watches through the relay, and outlasts an outage", async ({
  desktop,
  host,
  operator,
  cloud,
  newTablet,
}) => {
  await signIn(operator, cloud);
  await operator.click("Cloud relay");
  await acceptRegistration(host, operator, cloud, 1);

  const { cloudUrl } = await operator.invoke<{ cloudUrl: string }>("create_pairing_code");
  const [page, fragment] = cloudUrl.split("#connect=");
  expect(page).toMatch(/^https:\/\/app\.velnor\.invalid\/v\/[\d.]+\/$/);
  const link = JSON.parse(Buffer.from(fragment!, "base64url").toString());
  expect(Object.keys(link)).toEqual(["apiOrigin", "code", "hostId", "hostName", "hostPublicKey", "token", "v"]);
  expect(link.apiOrigin).toBe(cloud.origin);

  // The lobby peer carries the proof, which ties the link's key to the certificate that the browser really saw.
  const tablet = await newTablet();
  const remote = await Remote.join(tablet, cloud, "peer-1");
  await remote.send({ type: "verify-host", nonce: "n0nce" });
  const proof = await tablet.receive({ type: "host-proof", hostId: link.hostId });
  const sdp = await tablet.page.evaluate(() => window.peer!.remoteDescription!.sdp);
  const fingerprint = /a=fingerprint:(.*)\r/.exec(sdp)![1];
  const statement = `velnor-host-proof-v1\nn0nce\n${fingerprint}`;
  expect(signedBy(link.hostPublicKey, statement, proof.signature as string)).toBe(true);

  await remote.send({ type: "pair-request", code: link.code, name: "Far away" });
  const { clientId, token } = (await tablet.receive({ type: "pair-result" })).grant as Credential;
  await remote.send({ type: "auth", clientId, token, protocolVersion: 1 });
  await operator.waitForEvent("approval:requested");
  await operator.invoke("respond_approval", { clientId, approve: true, grant: "always" });
  await tablet.receive({ type: "broker-token" });

  const [display] = (await operator.invoke<{ available: { id: string }[] }>("list_capture_sources")).available;
  await operator.invoke("set_shared_sources", { sourceIds: [display!.id] });
  await Scene.show(desktop, { scrolling: true });
  await remote.send({ type: "select-source", sourceId: display!.id });
  await expectScene(tablet);

  await cloud.hangUp();
  await host.waitForLog("broker connection lost");
  await videoRates(tablet, 5);
  await acceptRegistration(host, operator, cloud, 2, "peer-1");
  await host.waitForLog("broker re-announced a live peer");
  await remote.send({ type: "ping", id: "after", ts: 1 });
  await tablet.receive({ type: "pong", id: "after" });
  await videoRates(tablet, 5);
  expect([...remote.relayed].sort()).toEqual(["webrtc-ice", "webrtc-offer"]);
  expect(remote.dropped).toBe(false);

  await operator.invoke("set_device_revoked", { clientId, revoked: true });
  await until("the host to drop the peer", () => remote.dropped);
});
