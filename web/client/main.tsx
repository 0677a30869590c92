import { render } from "preact";
import { applyTheme } from "../shared/theme";
import { startClient } from "./model/client";
import { App } from "./ui/App";
import "./style.css";

const settleMs = 250;

const root = document.getElementById("app")!;
const client = startClient();

// Each new size may restart the stream, so only the one that a rotation ends on is sent.
let resizing: ReturnType<typeof setTimeout>;
addEventListener("resize", () => {
  clearTimeout(resizing);
  resizing = setTimeout(() => client.screen.sendViewport(), settleMs);
});

// An on-screen keyboard covers the page rather than shrinking it.
visualViewport?.addEventListener("resize", () => {
  root.style.height = `${visualViewport!.height * visualViewport!.scale}px`;
  scrollTo(0, 0);
});

client.connection.hostName.listen((name) => (document.title = `${name} · Velnor`));
applyTheme("system");
render(<App client={client} />, root);
