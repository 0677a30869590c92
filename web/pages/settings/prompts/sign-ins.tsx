import { Bot } from "lucide-preact";
import { useLayoutEffect, useState } from "preact/hooks";
import { respondPermission, type PendingPermission } from "../../host/api/permissions";
import { Button } from "../../ui/controls";
import { Dialog } from "../../ui/dialog";
import { counted } from "../../ui/text";
import { ARMING_MS } from "./prompt";

/** An agent app's request to sign in. */
export const isSignIn = (request: PendingPermission) =>
  request.principalKind === "agent" && request.resource === "connect";

const time = new Intl.DateTimeFormat("en", { hour: "numeric", minute: "2-digit", second: "2-digit" });

/**
 * The sign-ins that wait at once, in one card, newest first: a program that signs in over and over must neither bury
 * the app that the operator has just started nor take a click for each of its own.
 */
export function SignIns({ requests, waiting }: { requests: PendingPermission[]; waiting: number }) {
  // Rows move as requests come and go: no Allow may take a click meant for the row that was there.
  const [armed, setArmed] = useState(false);
  const shown = requests.map(({ requestId }) => requestId).join(" ");
  useLayoutEffect(() => {
    setArmed(false);
    const timer = setTimeout(() => setArmed(true), ARMING_MS);
    return () => clearTimeout(timer);
  }, [shown]);
  const answer = (requestId: string, allowed: boolean) => respondPermission({ requestId, allowed });
  const buttons = (
    <Button onClick={() => Promise.all(requests.map(({ requestId }) => answer(requestId, false)))}>
      Deny all {requests.length}
    </Button>
  );
  return (
    <Dialog icon={Bot} title={`${counted(requests.length, "agent app")} ask to sign in`} buttons={buttons}>
      <p>Allow only an app that you have just started. Many at once may all come from one program on this computer.</p>
      <ul class="sign-ins">
        {requests.map(({ requestId, principalName, requestedAt }) => (
          <li key={requestId}>
            <span>
              <b>{principalName}</b>
              <small>{time.format(new Date(requestedAt))}</small>
            </span>
            <Button label={`Deny ${principalName}`} onClick={() => answer(requestId, false)}>
              Deny
            </Button>
            <Button
              look="primary"
              label={`Allow ${principalName}`}
              disabled={!armed}
              onClick={() => answer(requestId, true)}
            >
              Allow
            </Button>
          </li>
        ))}
      </ul>
      {waiting > 0 && <p>{counted(waiting, "other question")} waiting</p>}
    </Dialog>
  );
}
