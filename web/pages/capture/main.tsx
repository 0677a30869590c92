import { render } from "preact";
import { useEffect, useLayoutEffect, useState } from "preact/hooks";
import "../../shared/theme.css";
import "./capture.css";
import { Editor } from "./editor";
import {
  type CaptureItem,
  closeWindow,
  getItem,
  nameOf,
  onCloseRequested,
  onOpen,
  onQuitRequested,
  renameItem,
} from "./item";
import { Player } from "./player";

function TitleField({ item }: { item: CaptureItem }) {
  const [text, setText] = useState(item.title);
  useEffect(() => setText(item.title), [item.captureId, item.title]);
  const commit = () => {
    if (text !== item.title) renameItem({ name: text }).catch((error) => console.warn("rename failed", error));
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
  const [item, setItem] = useState<CaptureItem | null>(null);

  // Listening from the first render on: the host's events may come as soon as the page has loaded.
  useLayoutEffect(() => {
    getItem(undefined)
      .then(setItem)
      .catch(() => undefined);
    const close = () => void closeWindow(undefined).then(() => setItem(null));
    const unlisten = [onOpen(setItem), onCloseRequested(close), onQuitRequested(close)];
    const keys = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !(event.target instanceof HTMLInputElement)) close();
      if ((event.ctrlKey || event.metaKey) && event.key === "w") {
        event.preventDefault();
        close();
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
        <button class="capture-button" onClick={() => void closeWindow(undefined).then(() => setItem(null))}>
          Done
        </button>
      </header>
      {video ? <Player key={item.src} src={item.src} /> : <Editor key={item.src} src={item.src} />}
    </main>
  );
}

render(<CaptureWindow />, document.body);
