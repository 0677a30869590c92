import { useEffect, useLayoutEffect } from "preact/hooks";
import logo from "../../shared/logo.svg";
import { applyTheme } from "../../shared/theme";
import { activity } from "../host/api/activity";
import { shortcutAction, toggleHostDrawing } from "../host/api/drawing";
import { theme } from "../host/api/general";
import { serverInfo } from "../host/api/network";
import { useQuery } from "../host/hooks";
import { capitalised } from "../ui/text";
import { PairingProvider } from "./pairing";
import { Prompts } from "./prompts/prompts";
import { ROUTES, useRoute, type Route } from "./routes";

function Sidebar({ current }: { current: Route }) {
  const host = useQuery(serverInfo).data;
  const now = useQuery(activity).data;
  return (
    <aside class="sidebar">
      <div class="brand">
        <img src={logo} alt="" width={34} height={34} />
        <div>
          <strong>Velnor</strong>
          <span>{host?.hostName}</span>
        </div>
      </div>
      <nav aria-label="Sections">
        {ROUTES.map(({ path, title, icon: Icon }) => (
          <a key={path} href={`#/${path}`} draggable={false} aria-current={path === current.path ? "page" : undefined}>
            <Icon size={17} aria-hidden />
            {title}
          </a>
        ))}
      </nav>
      {now && (
        <p class={`pulse ${now.pulse} ${now.recording?.paused ? "paused" : ""}`} role="status">
          {capitalised(now.summary)}
        </p>
      )}
    </aside>
  );
}

/** The page stays loaded while the window is hidden, so it is where the Draw shortcut is acted on. */
function useDrawShortcut() {
  useEffect(
    () =>
      shortcutAction(({ action, phase }) => {
        if (action === "mode.draw" && phase === "down") void toggleHostDrawing().catch(() => {});
      }),
    [],
  );
}

export function App() {
  const route = useRoute();
  useDrawShortcut();
  const chosenTheme = useQuery(theme).data;
  useLayoutEffect(() => {
    if (chosenTheme) applyTheme(chosenTheme);
  }, [chosenTheme]);
  return (
    <PairingProvider>
      <Sidebar current={route} />
      <main key={route.path}>
        <route.section />
      </main>
      <Prompts />
    </PairingProvider>
  );
}
