import type { Decision } from "../../host/api/permissions";

/** What the host would decide now, in the host's words. */
export function Reason({ of }: { of: Decision }) {
  return <span class={`reason ${of.effective}`}>{of.reason}</span>;
}
