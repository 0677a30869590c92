import type { InputMessage } from "../protocol/messages";

const NAMED_KEYS =
  /^(Backspace|Tab|Enter|Escape|Delete|Home|End|Page(Up|Down)|Arrow(Up|Down|Left|Right)|F([1-9]|1[0-2]))$/;

export interface KeyPress {
  key: string;
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
  meta: boolean;
  /** The modifiers chose the character (AltGr, or Option on Apple's keyboards) rather than making a shortcut. */
  thirdLevel?: boolean;
}

/** What to send for a key. Undefined for one that means nothing by itself, such as a modifier or a dead key. */
export function messageForKey({ thirdLevel, ...press }: KeyPress): InputMessage | undefined {
  if (NAMED_KEYS.test(press.key)) return { type: "key", ...press };
  if ([...press.key].length !== 1) return undefined;
  if (thirdLevel || !(press.ctrl || press.alt || press.meta)) return { type: "text", text: press.key };
  return { type: "key", ...press, key: press.key.toLowerCase() };
}

/** On-screen keyboards name no keys, they only edit a field. These are the keystrokes that make the same edit. */
export function messagesForEdit(before: string, after: string): InputMessage[] {
  const [old, current] = [[...before], [...after]];
  let same = 0;
  while (same < old.length && old[same] === current[same]) same++;

  const messages: InputMessage[] = old.slice(same).map(() => ({ type: "key", key: "Backspace" }));
  for (const text of current.slice(same).join("").split(/(\n)/)) {
    if (text) messages.push(text === "\n" ? { type: "key", key: "Enter" } : { type: "text", text });
  }
  return messages;
}
