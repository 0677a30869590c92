import { FolderOpen } from "lucide-preact";
import {
  autostart,
  developerMode,
  experiments,
  factoryReset,
  logLevel,
  restartApp,
  revealAppDir,
  setAutostart,
  setDeveloperMode,
  setExperimentEnabled,
  setLogLevel,
  setTheme,
  theme,
  type AppDir,
  type LogLevel,
  type Theme,
} from "../../host/api/general";
import { serverInfo } from "../../host/api/network";
import { useQuery } from "../../host/hooks";
import { Button, Segmented, Switch } from "../../ui/controls";
import { ConfirmButton } from "../../ui/dialog";
import { Card, Page, Row } from "../../ui/layout";

const THEMES: [Theme, string][] = [
  ["dark", "Dark"],
  ["light", "Light"],
];

const LEVELS: [LogLevel, string][] = [
  ["info", "Info"],
  ["debug", "Debug"],
  ["trace", "Trace"],
];

export const EXPERIMENTS = [
  {
    feature: "accessibility-tree",
    title: "Accessibility tree",
    detail: "Lets clients read and press the controls of the shared windows.",
  },
];

const FOLDERS: { which: AppDir; title: string; detail: string }[] = [
  { which: "logs", title: "Logs", detail: "One file a day, for the last seven days." },
  { which: "data", title: "Data", detail: "This computer's identity, its devices and these settings." },
];

function Preferences() {
  const look = useQuery(theme);
  const atLogin = useQuery(autostart);
  return (
    <Card>
      <Row title="Theme" error={look.error}>
        <Segmented label="Theme" options={THEMES} value={look.data} onChange={(theme) => setTheme({ theme })} />
      </Row>
      <Row title="Launch at login" detail="Starts in the tray, without this window." error={atLogin.error}>
        <Switch label="Launch at login" on={atLogin.data} onChange={(enabled) => setAutostart({ enabled })} />
      </Row>
    </Card>
  );
}

function Experiments() {
  const { data, error } = useQuery(experiments);
  return (
    <Card title="Experiments" error={error}>
      {EXPERIMENTS.map(({ feature, title, detail }) => (
        <Row key={feature} title={title} detail={detail}>
          <Switch
            label={title}
            on={data?.includes(feature)}
            onChange={(enabled) => setExperimentEnabled({ feature, enabled })}
          />
        </Row>
      ))}
    </Card>
  );
}

function Diagnostics() {
  const { data, error } = useQuery(logLevel);
  const developer = useQuery(developerMode);
  return (
    <Card title="Logs and files">
      <Row title="Log level" error={error}>
        <Segmented label="Log level" options={LEVELS} value={data} onChange={(level) => setLogLevel({ level })} />
      </Row>
      <Row
        title="Developer mode"
        detail="Kept for tools that build on Velnor. Velnor itself works the same either way."
        error={developer.error}
      >
        <Switch label="Developer mode" on={developer.data} onChange={(on) => setDeveloperMode({ on })} />
      </Row>
      {FOLDERS.map(({ which, title, detail }) => (
        <Row key={which} title={title} detail={detail}>
          <Button icon={FolderOpen} label={`Show the ${which} folder`} onClick={() => revealAppDir({ which })}>
            Show
          </Button>
        </Row>
      ))}
    </Card>
  );
}

export function GeneralSection() {
  const version = useQuery(serverInfo).data?.version ?? "";
  return (
    <Page title="General" lead={`Velnor ${version}`}>
      <Preferences />
      <Experiments />
      <Diagnostics />
      <Card title="Start over">
        <Row title="Restart Velnor" detail="Connected devices are dropped, and can connect again.">
          <Button onClick={() => restartApp()}>Restart</Button>
        </Row>
        <Row title="Factory reset" detail="Erases everything that Velnor has stored.">
          <ConfirmButton
            action="Erase everything"
            question="Reset Velnor?"
            consequence="This computer's identity, every paired device, all permissions and all settings are erased, and Velnor restarts. This can't be undone."
            onConfirm={() => factoryReset()}
          />
        </Row>
      </Card>
    </Page>
  );
}
