import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { messageForKey, messagesForEdit } from "../input/keys";
import type { InputMessage } from "../protocol/messages";

/** Something for Backspace to delete: in an empty field, on-screen keyboards report nothing. */
const PADDING = " ".repeat(64);
const IS_APPLE = /Mac|iPhone|iPad/.test(navigator.userAgent);

/**
 * Takes all typing through a hidden field, which is what dead keys, input methods and on-screen keyboards need. Text
 * that is being composed is shown here, and sent when it is settled.
 */
export function useKeyboard(send: (message: InputMessage) => void) {
  const field = useRef<HTMLTextAreaElement>(null);
  const sent = useRef(PADDING);
  const [isRaised, setRaised] = useState(false);
  const [composing, setComposing] = useState("");

  const refill = () => {
    field.current!.value = sent.current = PADDING;
  };
  const flush = () => {
    const { value } = field.current!;
    messagesForEdit(sent.current, value).forEach(send);
    sent.current = value;
    if (value.length < PADDING.length / 2 || value.length > 1000) refill();
  };
  /** Browsers raise their keyboard only for a focus that happens inside a tap. */
  const raise = (raised: boolean) => {
    field.current!.blur();
    field.current!.inputMode = raised ? "text" : "none";
    refill();
    field.current!.focus({ preventScroll: true });
    setRaised(raised);
  };
  const onKeyDown = (event: KeyboardEvent) => {
    const isForTheToolbar = event.target instanceof HTMLButtonElement;
    if (event.isComposing || event.keyCode === 229 || isForTheToolbar) return;
    const { key, ctrlKey: ctrl, shiftKey: shift, altKey: alt, metaKey: meta } = event;
    const thirdLevel = event.getModifierState("AltGraph") || (IS_APPLE && alt && !ctrl && !meta);
    const message = messageForKey({ key, ctrl, shift, alt, meta, thirdLevel });
    if (!message) return;
    event.preventDefault();
    send(message);
  };

  useLayoutEffect(() => {
    const input = field.current!;
    const listening = new AbortController();
    const options = { signal: listening.signal };
    const settle = () => {
      setComposing("");
      flush();
    };
    addEventListener("keydown", onKeyDown, options);
    input.addEventListener("input", (event) => (event as InputEvent).isComposing || flush(), options);
    input.addEventListener("compositionupdate", (event) => setComposing(event.data), options);
    input.addEventListener("compositionend", settle, options);
    input.addEventListener("blur", () => setRaised(false), options);
    raise(false);
    return () => listening.abort();
  }, []);

  const element = (
    <>
      <textarea
        ref={field}
        class="typing-field"
        aria-label="Type on the computer"
        autocapitalize="off"
        autocomplete="off"
        autocorrect="off"
        spellcheck={false}
      />
      {composing && <div class="composing">{composing}</div>}
    </>
  );
  return { element, isRaised, raise };
}
