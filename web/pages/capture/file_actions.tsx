// What the capture window does with the capture's file besides editing it: show it in its folder, or share it as an
// encrypted link whose key stays in the link.

import { useEffect, useState } from "preact/hooks";
import { command, errorText } from "../host/bridge";
import { type Status, StatusLine } from "./status";

const reveal = command<{ captureId: string }, null>("captures_reveal_capture");
const uploadLink = command<{ captureIds: string[] }, string>("captures_upload_link");

const stroke = { fill: "none", stroke: "currentColor", "stroke-width": 1.5, "stroke-linecap": "round" } as const;

export function FileActions({ captureId }: { captureId: string }) {
  const [outcome, setOutcome] = useState<Status | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => setOutcome(null), [captureId]);
  // A success says so for a moment; a failure stays until the next try.
  useEffect(() => {
    if (!outcome || outcome.failed) return;
    const shown = setTimeout(() => setOutcome(null), 4000);
    return () => clearTimeout(shown);
  }, [outcome]);
  const run = (work: () => Promise<unknown>, done: string) => {
    setBusy(true);
    setOutcome(null);
    work()
      .then(
        () => setOutcome({ text: done, failed: false }),
        (error) => setOutcome({ text: errorText(error), failed: true }),
      )
      .finally(() => setBusy(false));
  };
  return (
    <>
      {outcome && <StatusLine status={outcome} />}
      <button
        class="capture-icon"
        aria-label="Show in folder"
        title="Show the file in its folder"
        onClick={() => run(() => reveal({ captureId }), "Shown in its folder")}
      >
        <svg viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">
          <path d="M2 4.5h4.5L8 6h6v6.5H2zM2 4.5V3h4" {...stroke} />
        </svg>
      </button>
      <button
        class="capture-icon"
        aria-label="Copy an encrypted link"
        title="Upload it encrypted and copy a link that carries its key: only those who have the link can open it"
        disabled={busy}
        onClick={() => run(() => uploadLink({ captureIds: [captureId] }), "Encrypted link copied")}
      >
        <svg viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">
          <rect x="3.5" y="7" width="9" height="6.5" rx="1.2" {...stroke} />
          <path d="M5.5 7V5a2.5 2.5 0 0 1 5 0v2" {...stroke} />
        </svg>
      </button>
    </>
  );
}
