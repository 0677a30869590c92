// The question a close asks of an edit that isn't saved.

import { Save } from "lucide-preact";
import { Button } from "../ui/controls";
import { Dialog } from "../ui/dialog";

/** `answer` hears whether the close goes on: after a save, a draft or a discard, but not after Cancel. */
export function AskSave({
  unsaved,
  canDraft,
  answer,
  discard,
  keepDraft,
  save,
}: {
  /** A canvas that was never saved, which a discard throws away. */
  unsaved: boolean;
  canDraft: boolean;
  answer(closes: boolean): void;
  discard(): Promise<unknown>;
  keepDraft(): Promise<boolean>;
  save(): Promise<boolean>;
}) {
  return (
    <Dialog
      title="Save your changes?"
      icon={Save}
      onDismiss={() => answer(false)}
      buttons={
        <>
          <Button look="quiet" onClick={() => answer(false)}>
            Cancel
          </Button>
          <Button
            look="danger"
            onClick={async () => {
              await discard();
              answer(true);
            }}
          >
            Discard
          </Button>
          {canDraft && <Button onClick={async () => answer(await keepDraft())}>Keep Draft</Button>}
          <Button look="primary" onClick={async () => answer(await save())}>
            Save
          </Button>
        </>
      }
    >
      <p>
        {unsaved
          ? "This canvas has never been saved. Discarding it throws it away."
          : canDraft
            ? "The capture keeps its last saved picture unless you save. A draft keeps your edit for later."
            : "The capture keeps its last saved sheet unless you save. A draft can't keep changed code."}
      </p>
    </Dialog>
  );
}
