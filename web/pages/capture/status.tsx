// The capture window's line that says how the last action went.

export interface Status {
  text: string;
  failed?: boolean;
}

/** Cut to its width, with the whole text as its tooltip; in the danger colour when the action failed. */
export function StatusLine({ status, wide = false }: { status: Status; wide?: boolean }) {
  const classes = ["capture-status", wide ? "wide" : "", status.failed ? "failed" : ""].filter(Boolean).join(" ");
  return (
    <span class={classes} role="status" title={status.text}>
      {status.text}
    </span>
  );
}
