import { Video } from "lucide-preact";
import {
  cameraState,
  setCameraEnabled,
  startVirtualCamera,
  stopVirtualCamera,
  virtualCamera,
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

export function CameraSection() {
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
