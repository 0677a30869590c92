import type { LucideIcon } from "lucide-preact";
import type { ComponentChildren } from "preact";
import { useId, useLayoutEffect, useRef, useState } from "preact/hooks";
import { AttemptScope } from "./attempt";
import { Button } from "./controls";

interface DialogProps {
  title: ComponentChildren;
  icon?: LucideIcon;
  wide?: boolean;
  /** Called for Escape. Without it the dialog stays until one of its buttons removes it. */
  onDismiss?: () => void;
  buttons: ComponentChildren;
  children: ComponentChildren;
}

/** Modal for as long as it is rendered. */
export function Dialog({ title, icon: Icon, wide = false, onDismiss, buttons, children }: DialogProps) {
  const element = useRef<HTMLDialogElement>(null);
  const titleId = useId();
  useLayoutEffect(() => {
    const dialog = element.current;
    dialog?.showModal();
    // No button starts with the focus: a prompt can appear while the operator is typing elsewhere.
    dialog?.focus();
    return () => dialog?.close();
  }, []);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    onDismiss?.();
  };
  return (
    <dialog
      ref={element}
      class={wide ? "dialog wide" : "dialog"}
      tabIndex={-1}
      aria-labelledby={titleId}
      onKeyDown={onKeyDown}
      onCancel={(event) => event.preventDefault()}
    >
      <AttemptScope>
        <header>
          {Icon && (
            <span class="dialog-icon">
              <Icon size={20} aria-hidden />
            </span>
          )}
          <h2 id={titleId}>{title}</h2>
        </header>
        <div class="dialog-body">{children}</div>
        <footer>{buttons}</footer>
      </AttemptScope>
    </dialog>
  );
}

interface ConfirmButtonProps {
  /** The text of this button, and of the one that confirms unless `confirm` says otherwise. */
  action: string;
  confirm?: string;
  look?: "plain" | "danger";
  label?: string;
  question: ComponentChildren;
  consequence: string;
  onConfirm: () => Promise<unknown>;
}

/** A button for something that can't be undone. */
export function ConfirmButton({
  action,
  confirm = action,
  look = "plain",
  label = action,
  question,
  consequence,
  onConfirm,
}: ConfirmButtonProps) {
  const [asking, setAsking] = useState(false);
  const close = () => setAsking(false);
  const buttons = (
    <>
      <Button onClick={close}>Cancel</Button>
      <Button look="danger" onClick={() => onConfirm().then(close)}>
        {confirm}
      </Button>
    </>
  );
  return (
    <>
      <Button look={look} label={label} onClick={() => setAsking(true)}>
        {action}…
      </Button>
      {asking && (
        <Dialog title={question} onDismiss={close} buttons={buttons}>
          <p>{consequence}</p>
        </Dialog>
      )}
    </>
  );
}
