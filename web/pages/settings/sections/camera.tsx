import { RefreshCw, Video } from "lucide-preact";
import { useEffect, useState } from "preact/hooks";
import {
  cameraInflow,
  cameraState,
  refreshVirtualCamera,
  setCameraEnabled,
  startVirtualCamera,
  stopVirtualCamera,
  virtualCamera,
  type CameraInflow,
  type VirtualCamera,
} from "../../host/api/camera";
import { useQuery } from "../../host/hooks";
import { Button, Switch } from "../../ui/controls";
import { Badge, Card, Page, Row, type Tone } from "../../ui/layout";

const PHASES: Record<VirtualCamera["phase"], [Tone, string]> = {
  vending: ["good", "On"],
  absent: ["neutral", "Off"],
  foreign: ["warning", "Taken by another program"],
  unknown: ["neutral", "Looking…"],
};

/** The probe's own report of an "On" or "Off" camera only says again what the badge says; anything else is shown. */
function cameraDetail(camera: VirtualCamera | undefined): string {
  const said = camera?.detail;
  const plain = said?.startsWith("probe: ") && (camera?.phase === "absent" || camera?.phase === "vending");
  return said && !plain ? said : "The webcam that other programs see. It shows a still picture until a device sends.";
}

const INFLOW_EVERY_MS = 1000;

/** The devices' pictures as they come, while the page shows. */
function useInflow(): CameraInflow | undefined {
  const [inflow, setInflow] = useState<CameraInflow>();
  useEffect(() => {
    let stopped = false;
    const ask = () => {
      if (document.hidden) return;
      cameraInflow.fetch().then(
        (next) => !stopped && setInflow(next),
        () => {},
      );
    };
    ask();
    const timer = setInterval(ask, INFLOW_EVERY_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, []);
  return inflow;
}

const count = (value: number) => value.toLocaleString("en");

function inflowText({ decoded, fed, blocked }: CameraInflow): string {
  if (decoded === 0 && blocked === 0) return "None yet.";
  return `${count(decoded)} received · ${count(fed)} passed to Velnor Camera · ${count(blocked)} held back without permission`;
}

export function CameraSection() {
  const inflow = useInflow();
  const devices = useQuery(cameraState);
  const camera = useQuery(virtualCamera);
  const phase = camera.data?.phase;
  const [tone, text] = PHASES[phase ?? "unknown"];
  return (
    <Page title="Camera" lead="A tablet's camera can be this computer's webcam, for any program that reads one.">
      <Card error={devices.error}>
        <Row
          title="Cameras from devices"
          detail="A paired device that may use its camera can send it here. Each device still needs the permission."
        >
          <Switch
            label="Cameras from devices"
            on={devices.data?.enabled}
            onChange={(enabled) => setCameraEnabled({ enabled })}
          />
        </Row>
        {inflow && <Row title="Pictures from devices" detail={inflowText(inflow)} />}
      </Card>
      <Card title="Velnor Camera" error={camera.error}>
        <Row
          icon={Video}
          title={
            <>
              Velnor Camera <Badge tone={tone}>{text}</Badge>
            </>
          }
          detail={cameraDetail(camera.data)}
        >
          <Button icon={RefreshCw} label="Check again" onClick={() => refreshVirtualCamera(undefined)} />
          {phase === "vending" ? (
            <Button onClick={() => stopVirtualCamera(undefined)}>Stop</Button>
          ) : (
            <Button look="primary" disabled={!camera.data?.feederPresent} onClick={() => startVirtualCamera(undefined)}>
              Start
            </Button>
          )}
        </Row>
      </Card>
    </Page>
  );
}
