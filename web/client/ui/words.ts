// The host's reasons, in plain words.
import type { ScreenProblem } from "../model/screen";
import type { Refusal } from "../protocol/connection";

export const REFUSALS: Record<Refusal, string> = {
  "invalid-code": "That code isn't right, or it has expired. Check it, or show a new one on the computer.",
  "expired-code": "That code has expired. Show a new one on the computer.",
  "used-code": "That code has already been used. Show a new one on the computer.",
  "rate-limited": "Too many attempts. Wait a minute, then try again.",
  "damaged-link": "That link is incomplete. Scan the QR code again, or type the code.",
  "unknown-client": "The computer no longer knows this device. Pair it again.",
  revoked: "This device's access was revoked on the computer. Pair it again to reconnect.",
  "bad-token": "The computer didn't accept this device's key. Pair it again.",
  "approval-denied": "The connection was declined on the computer.",
  "approval-timeout": "Nobody answered on the computer in time.",
  "connect-denied": "This device isn't allowed to connect. That can be changed in Velnor's Permissions.",
  "protocol-mismatch": "This page and the computer run different versions of Velnor. Reload the page.",
  "network-disallowed": "Velnor was turned off for the network that this device is on.",
};

const SOURCE_PROBLEMS = {
  "permission-denied": "The computer isn't allowed to capture its screen.",
  unsupported: "The computer can't stream that.",
  unavailable: "That is no longer shared.",
  "capture-failed": "The computer couldn't capture that.",
  "no-route": "The picture can't get through. A firewall or the Wi-Fi may be blocking direct connections.",
};

const MONITOR_PROBLEMS = {
  unsupported: "The computer can't add a display.",
  disabled: "Extra displays are turned off on the computer.",
  "invalid-dimensions": "This screen's size can't be used for a display.",
  "limit-reached": "The computer has no room for another display.",
  "creation-failed": "The computer couldn't add the display.",
};

export const describeProblem = (problem: ScreenProblem) =>
  problem.about === "source" ? SOURCE_PROBLEMS[problem.reason] : MONITOR_PROBLEMS[problem.reason];

export const plural = (count: number, noun: string) => `${count} ${noun}${count === 1 ? "" : "s"}`;
