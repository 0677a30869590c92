import { command } from "../bridge";

export interface UpdateInfo {
  version: string;
  currentVersion: string;
  notes: string | null;
  /** Starts with the day, as in "2025-02-01 0:00:00.0 +00:00:00". */
  date: string | null;
}

export const checkForUpdate = command<void, UpdateInfo | null>("check_for_update");
/** Answers only when it fails: otherwise the host restarts. */
export const installUpdate = command("install_update");
