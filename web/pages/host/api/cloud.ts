import { command, event, query } from "../bridge";

export interface CloudAccount {
  signedIn: boolean;
  email: string | null;
  origin: string | null;
  /** Null when this host has no cloud. */
  apiOrigin: string | null;
}

export interface CloudLoginStart {
  userCode: string;
  verificationUri: string;
}

export type AccountOutcome = "signed_in" | "signed_out" | "expired" | "denied" | "error";

export interface BrokerStatus {
  state: "disabled" | "connecting" | "online" | "error";
  detail?: string;
}

export type FeedbackKind = "bug" | "feature";

export const accountChanged = event<{ account: CloudAccount; outcome: AccountOutcome }>("cloud-account:changed");
export const cloudAccount = query<CloudAccount>("cloud_account_status", ["cloud-account:changed"]);
export const startLogin = command<void, CloudLoginStart>("cloud_login_start");
export const logOut = command<void, CloudAccount>("cloud_logout");

export const brokerEnabled = query<boolean>("get_cloud_broker_enabled", ["cloud-broker:changed"]);
export const brokerStatus = query<BrokerStatus>("cloud_broker_status", ["cloud-broker:changed"]);
export const setBrokerEnabled = command<{ enabled: boolean }>("set_cloud_broker_enabled");

export const submitFeedback = command<{ kind: FeedbackKind; message: string }>("submit_cloud_feedback");
export const openFeedbackIssue = command<{ kind: FeedbackKind }>("open_feedback_issue");
