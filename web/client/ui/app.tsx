import { useState } from "preact/hooks";
import type { Client } from "../model/client";
import { Gate } from "./gate";
import { Home } from "./home";
import { useValue } from "./hooks";
import { Notice } from "./notice";
import { TerminalsPage } from "./terminals-page";
import { Viewer } from "./viewer";

export function App({ client }: { client: Client }) {
  const phase = useValue(client.connection.phase).name;
  const stalled = useValue(client.connection.stalled);
  const { viewed } = useValue(client.screen.state);
  const hasTabs = useValue(client.terminals.state).tabs.length > 0;
  const [wantsTerminals, setWantsTerminals] = useState(false);
  const isIn = phase === "admitted" || phase === "resuming";
  const showsTerminals = isIn && wantsTerminals;
  const openTerminals = () => setWantsTerminals(true);

  const page = () => {
    if (!isIn) return <Gate client={client} />;
    if (showsTerminals) return null;
    if (viewed) {
      return (
        <Viewer
          screen={client.screen}
          drawing={client.drawing}
          recording={client.recording}
          webcam={client.webcam}
          onTerminals={openTerminals}
        />
      );
    }
    return <Home client={client} onTerminals={openTerminals} />;
  };

  return (
    <>
      {page()}
      {(showsTerminals || hasTabs) && (
        <TerminalsPage terminals={client.terminals} shown={showsTerminals} onBack={() => setWantsTerminals(false)} />
      )}
      {(phase === "resuming" || (phase === "admitted" && stalled)) && (
        <div class="gate scrim">
          <Notice busy>Reconnecting…</Notice>
        </div>
      )}
    </>
  );
}
