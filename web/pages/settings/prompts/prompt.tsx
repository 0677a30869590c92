import type { LucideIcon } from "lucide-preact";
import type { ComponentChildren } from "preact";
import { useLayoutEffect, useState } from "preact/hooks";
import type { Grant } from "../../host/api/permissions";
import { Button, Segmented } from "../../ui/controls";
import { Dialog } from "../../ui/dialog";
import { facts } from "../../ui/text";

/** One thing that waits for the operator's answer. */
export interface Question {
  /** Differs between any two askings, so that a chosen duration never carries over. */
  key: string;
  requestedAt: string;
  expiresAtMs?: number;
  timesAsked?: number;
  icon: LucideIcon;
  title: ComponentChildren;
  body: ComponentChildren;
  allow(grant: Grant): Promise<unknown>;
  deny(): Promise<unknown>;
  never(): Promise<unknown>;
}

const DURATIONS: [Grant, string][] = [
  ["session", "This session"],
  ["one-hour", "1 hour"],
  ["eight-hours", "8 hours"],
  ["one-day", "1 day"],
  ["always", "Always"],
];

/** A click that was meant for the question before, or for whatever lay here, must not allow this one. */
export const ARMING_MS = 500;

export function Prompt({ question, waiting }: { question: Question; waiting: number }) {
  const [grant, setGrant] = useState<Grant>("session");
  const [armed, setArmed] = useState(false);
  useLayoutEffect(() => {
    const timer = setTimeout(() => setArmed(true), ARMING_MS);
    return () => clearTimeout(timer);
  }, []);
  const { timesAsked = 1 } = question;
  const aside = facts(timesAsked > 1 && `Asked ${timesAsked} times`, waiting > 0 && `${waiting} more waiting`);
  const buttons = (
    <>
      <Button look="quiet" onClick={question.never}>
        Never allow
      </Button>
      <Button onClick={question.deny}>Deny</Button>
      <Button look="primary" disabled={!armed} onClick={() => question.allow(grant)}>
        Allow
      </Button>
    </>
  );
  return (
    <Dialog icon={question.icon} title={question.title} buttons={buttons}>
      {question.body}
      {aside && <p>{aside}</p>}
      <div class="duration">
        <span>Allow for</span>
        <Segmented label="Allow for" options={DURATIONS} value={grant} onChange={setGrant} />
      </div>
    </Dialog>
  );
}
