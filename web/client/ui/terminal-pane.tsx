// Loaded on first use, as xterm.js is several times the size of all the rest.
import { FitAddon } from "@xterm/addon-fit";
import { Terminal } from "@xterm/xterm";
import "@xterm/xterm/css/xterm.css";
import { useLayoutEffect, useMemo, useRef } from "preact/hooks";
import type { Terminals } from "../model/terminals";
import { keepFocus } from "./controls";
import { useResize } from "./hooks";

const FULL_RESET = "\x1bc";
/** What an on-screen keyboard lacks. */
const EXTRA_KEYS = { Esc: "\x1b", Tab: "\t", "^C": "\x03", "←": "\x1b[D", "↓": "\x1b[B", "↑": "\x1b[A", "→": "\x1b[C" };

function createTerminal() {
  const terminal = new Terminal({
    fontFamily: getComputedStyle(document.body).getPropertyValue("--font-mono"),
    fontSize: innerWidth < 600 ? 12 : 15,
    cursorBlink: true,
    scrollback: 5000,
    theme: { background: "#111318", foreground: "#eceef3" },
  });
  const fit = new FitAddon();
  terminal.loadAddon(fit);
  return { terminal, fit };
}

export function TerminalPane({ terminals, tabId, shown }: { terminals: Terminals; tabId: string; shown: boolean }) {
  const host = useRef<HTMLDivElement>(null);
  const { terminal, fit } = useMemo(createTerminal, []);

  useLayoutEffect(() => {
    terminal.open(host.current!);
    fit.fit();
    // A replay repeats the questions that programs once asked the terminal. Its answers must not be typed again.
    let replaying = 0;
    terminal.onData((text) => replaying || terminals.type(tabId, new TextEncoder().encode(text)));
    terminal.onBinary((text) =>
      terminals.type(
        tabId,
        Uint8Array.from(text, (byte) => byte.charCodeAt(0)),
      ),
    );
    terminal.onResize((size) => terminals.resize(tabId, size));
    const disconnect = terminals.connect(tabId, {
      size: () => ({ cols: terminal.cols, rows: terminal.rows }),
      write(bytes, replay) {
        if (replay) terminal.write(FULL_RESET, () => replaying++);
        terminal.write(bytes, () => replay && replaying--);
      },
    });
    return () => {
      disconnect();
      terminal.dispose();
    };
  }, []);
  useResize(host, () => fit.fit());
  useLayoutEffect(() => (shown ? terminal.focus() : terminal.blur()), [shown]);

  const press = (sequence: string) =>
    terminal.input(terminal.modes.applicationCursorKeysMode ? sequence.replace("[", "O") : sequence);

  return (
    <div class={shown ? "pane" : "pane concealed"} role="tabpanel">
      <div class="pane-screen" ref={host} />
      <div class="extra-keys">
        {Object.entries(EXTRA_KEYS).map(([label, sequence]) => (
          <button onMouseDown={keepFocus} onClick={() => press(sequence)}>
            {label}
          </button>
        ))}
      </div>
    </div>
  );
}
