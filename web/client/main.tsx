import { render } from "preact";
import { applyTheme } from "../shared/theme";
import { startClient } from "./model/client";
import { App } from "./ui/app";
import "./style.css";

const SETTLE_MS = 250;

const root = document.getElementById("app")!;
const client = startClient();

// Each new size may restart the stream, so only the one that a rotation ends on is sent.
let resizing: ReturnType<typeof setTimeout>;
addEventListener("resize", () => {
  clearTimeout(resizing);
  resizing = setTimeout(() => client.screen.sendViewport(), SETTLE_MS);
});

// An on-screen keyboard covers the page rather than shrinking it.
visualViewport?.addEventListener("resize", () => {
  root.style.height = `${visualViewport!.height * visualViewport!.scale}px`;
  scrollTo(0, 0);
});

client.connection.hostName.listen((name) => (document.title = `${name} · Velnor`));
applyTheme("system");
render(<App client={client} />, root);
