import { X } from "lucide-preact";
import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import type { Access, Standing } from "../model/access";
import { IconButton, Spinner } from "./controls";
import { useValue } from "./hooks";

interface NoticeProps {
  children: ComponentChildren;
  busy?: boolean;
  action?: { label: string; run(): void };
  onDismiss?(): void;
}

export function Notice({ children, busy, action, onDismiss }: NoticeProps) {
  return (
    <div class="notice" role="status">
      {busy && <Spinner />}
      <span class="notice-text">{children}</span>
      {action && (
        <button class="button small" onClick={action.run}>
          {action.label}
        </button>
      )}
      {onDismiss && <IconButton icon={X} label="Dismiss" onClick={onDismiss} />}
    </div>
  );
}

const SUBJECTS = {
  input: "Remote control",
  audio: "Sound",
  terminal: "Terminal access",
  "virtual-monitor": "Adding a display",
  drawing: "Drawing",
  camera: "The computer's use of this camera",
};

/** What a resource's standing means to the person holding the device. Nothing while it is allowed. */
export function standingText(resource: Access["resource"], { status, reason }: Standing): string | undefined {
  const subject = SUBJECTS[resource];
  return {
    unknown: undefined,
    allowed: undefined,
    ask: `${subject} needs approval on the computer.`,
    waiting: "Waiting for approval on the computer…",
    refused: `${subject} was declined on the computer.`,
    off: `${subject} is turned off on the computer.`,
    unavailable: `${subject} is unavailable: ${reason}`,
  }[status];
}

/** Says why a resource can't be used yet, and offers to ask for it. Nothing while it is allowed. */
export function AccessNotice({ access }: { access: Access }) {
  const standing = useValue(access);
  const { status } = standing;
  const [dismissed, dismiss] = useState<Standing["status"]>();
  const text = standingText(access.resource, standing);
  const label = status === "ask" ? "Ask" : status === "refused" ? "Ask again" : undefined;
  if (!text || dismissed === status) return null;
  return (
    <Notice
      busy={status === "waiting"}
      action={label ? { label, run: () => access.ask() } : undefined}
      onDismiss={label ? undefined : () => dismiss(status)}
    >
      {text}
    </Notice>
  );
}
