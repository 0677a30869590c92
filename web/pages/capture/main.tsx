import { render } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import "../../shared/theme.css";
import "./capture.css";
import "../ui/controls.css";
import "../ui/dialog.css";
import { type CloseGuard, Editor } from "./editor";
import {
  type CaptureItem,
  closeWindow,
  getItem,
  nameOf,
  onCloseRequested,
  onOpen,
  onQuitRequested,
  openWindow,
  quitApp,
  renameItem,
  setTitle,
} from "./item";
import { FileActions } from "./file_actions";
import { Player } from "./player";

function TitleField({ item }: { item: CaptureItem }) {
  const [text, setText] = useState(item.title);
  useEffect(() => setText(item.title), [item.captureId, item.title]);
  // The library keeps the title, and the window shows it; one the library refuses is given up.
  const commit = () => {
    if (text === item.title) return;
    setTitle({ captureId: item.captureId, title: text })
      .then(() => renameItem({ name: text }))
      .catch((error) => {
        console.warn("titling failed", error);
        setText(item.title);
      });
  };
  return (
    <input
      class="capture-title"
      aria-label="Title"
      value={text}
      placeholder={item.placeholder || "Untitled"}
      spellcheck={false}
      onInput={(event) => setText(event.currentTarget.value)}
      onBlur={commit}
      onKeyDown={(event) => {
        if (event.key === "Enter") event.currentTarget.blur();
        if (event.key === "Escape") {
          setText(item.title);
          event.currentTarget.blur();
        }
      }}
    />
  );
}

function CaptureWindow() {
  const [item, setShown] = useState<CaptureItem | null>(null);
  const shown = useRef<CaptureItem | null>(null);
  const setItem = (next: CaptureItem | null) => {
    shown.current = next;
    setShown(next);
  };
  // The editor's say on a close: it may ask to save first.
  const guard = useRef<CloseGuard | null>(null);
  // What the host said last: an answer to a question asked earlier must not undo a later event.
  const told = useRef(0);
  const closeNow = () => {
    guard.current = null;
    const asked = told.current;
    void closeWindow(undefined).then(() => told.current === asked && setItem(null));
  };
  // Another capture in place of an edit that isn't saved: the edit is saved or let go first, or it stays, and the host
  // is told to show it again.
  const open = async (next: CaptureItem) => {
    const current = shown.current;
    const other = current !== null && current.captureId !== next.captureId;
    if (other && guard.current && !(await guard.current())) {
      void openWindow({ item: current }).catch(() => undefined);
      return;
    }
    if (other) guard.current = null;
    setItem(next);
  };
  const close = async () => {
    if (guard.current && !(await guard.current())) return;
    closeNow();
  };
  // Quit from the menu while the editor has the keyboard: the edit is saved or let go first, or the quit is called off.
  const quit = async () => {
    if (guard.current && !(await guard.current())) return;
    guard.current = null;
    await closeWindow(undefined).catch(() => undefined);
    void quitApp(undefined);
  };

  // Listening from the first render on: the host's events may come as soon as the page has loaded.
  useLayoutEffect(() => {
    getItem(undefined)
      .then((current) => told.current === 0 && setItem(current))
      .catch(() => undefined);
    const unlisten = [
      onOpen((next) => {
        told.current++;
        void open(next);
      }),
      onCloseRequested(() => void close()),
      onQuitRequested(() => void quit()),
    ];
    const keys = (event: KeyboardEvent) => {
      const typing = event.target instanceof HTMLInputElement || event.target instanceof HTMLTextAreaElement;
      if (event.key === "Escape" && !typing && !document.querySelector("dialog[open]")) void close();
      if ((event.ctrlKey || event.metaKey) && event.key === "w") {
        event.preventDefault();
        void close();
      }
    };
    window.addEventListener("keydown", keys);
    return () => {
      unlisten.forEach((stop) => stop());
      window.removeEventListener("keydown", keys);
    };
  }, []);

  if (!item) return <main class="capture-empty">Nothing is open</main>;
  const video = item.kind === "video";
  return (
    <main class={`capture-window ${video ? "player" : "editor"}`} data-capture={item.captureId}>
      <header class="capture-bar">
        <span class={`capture-kind ${video ? "video" : "image"}`} aria-hidden="true">
          {video ? "▶" : "▣"}
        </span>
        <TitleField item={item} />
        <span class="capture-spacer" />
        <span class="capture-name" hidden>
          {nameOf(item)}
        </span>
        <FileActions captureId={item.captureId} />
        <button class="capture-button" onClick={() => void close()}>
          Done
        </button>
      </header>
      {video ? (
        <Player key={item.src} src={item.src} captureId={item.captureId} />
      ) : (
        <Editor key={item.captureId} item={item} guard={guard} closeNow={closeNow} />
      )}
    </main>
  );
}

render(<CaptureWindow />, document.body);
