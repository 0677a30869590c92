import { Circle, Eye, Moon, Pencil, SquareTerminal, Tablet } from "lucide-preact";
import type { ComponentChildren } from "preact";
import { activity, type Activity } from "../../host/api/activity";
import { pauseRecording, resumeRecording, stopRecording } from "../../host/api/recording";
import { serverInfo } from "../../host/api/network";
import { captureSources } from "../../host/api/sharing";
import { useNow, useQuery } from "../../host/hooks";
import { Button } from "../../ui/controls";
import { Badge, Card, Empty, Name, Notice, Page, Row } from "../../ui/layout";
import { counted, facts } from "../../ui/text";
import { PairButton } from "../pairing";
import { PermissionsButton } from "../permissions/principal";
import { AgentClientRow, AgentSessionRow, PollSessionRow, WatcherRow } from "./agents";
import { PortNotice } from "./network";
import { VirtualMonitorRow } from "./sharing";
import { ATTACHMENT_TEXT } from "./terminals";

/** A card that is there only while it has rows. */
function Rows({ title, rows }: { title: string; rows: ComponentChildren[] }) {
  return rows.length > 0 ? <Card title={title}>{rows}</Card> : null;
}

/** Ink over the screen, and whether the operator is drawing now. */
function DrawingRow({ drawing, ink }: { drawing: boolean; ink: string[] }) {
  const title = ink.length > 0 ? `${counted(ink.length, "drawing")} on screen` : "Drawing";
  const detail = drawing ? "Drawing is on: the pointer draws over the screen." : "The ink stays until it is cleared.";
  return <Row icon={Pencil} title={title} detail={detail} />;
}

function ViewedSource({ id }: { id: string }) {
  const title = useQuery(captureSources).data?.available.find((source) => source.id === id)?.title ?? id;
  return (
    <Row icon={Eye} title={<Name>{title}</Name>} detail="A client is watching this now.">
      <Badge tone="warning">Shared</Badge>
    </Row>
  );
}

/** The recording under way, with what a person does to it from here. */
function RecordingRow({ recording }: { recording: NonNullable<Activity["recording"]> }) {
  const { paused } = recording;
  return (
    <Row
      icon={Circle}
      title={paused ? "Recording paused" : "Recording"}
      detail={
        paused ? "Nothing more is recorded until the recording is resumed." : "What is on the screen is being recorded."
      }
    >
      <Button onClick={() => (paused ? resumeRecording(undefined) : pauseRecording(undefined))}>
        {paused ? "Resume" : "Pause"}
      </Button>
      <Button onClick={() => stopRecording(undefined)}>Stop</Button>
    </Row>
  );
}

export function ActivitySection() {
  const { data, error } = useQuery(activity);
  const port = useQuery(serverInfo).data?.portStatus;
  const now = useNow(30_000);
  return (
    <Page title="Activity" lead="Who is using this computer right now." action={<PairButton />}>
      {port?.status === "unavailable" && <PortNotice status={port} />}
      {error && <Notice tone="bad">{error}</Notice>}
      {data?.pulse === "idle" && (
        <Card>
          <Empty icon={Moon} title="All quiet" detail="Nothing is connected, and nobody is watching your screen." />
        </Card>
      )}
      {data && (
        <>
          <Rows
            title="Screen"
            rows={[
              ...(data.recording ? [<RecordingRow key="recording" recording={data.recording} />] : []),
              ...(data.viewing === null ? [] : [<ViewedSource key="viewed" id={data.viewing} />]),
              ...(data.drawing || data.ink.length > 0
                ? [<DrawingRow key="drawing" drawing={data.drawing} ink={data.ink} />]
                : []),
              ...data.virtualMonitors.map((monitor) => <VirtualMonitorRow key={monitor.clientId} monitor={monitor} />),
            ]}
          />
          <Rows
            title="Devices"
            rows={data.devices.map(({ clientId, name, connectedVia: via }) => (
              <Row
                key={clientId}
                icon={Tablet}
                title={<Name>{name}</Name>}
                detail={via && facts(`Through ${via.label}`, via.ip)}
              >
                <PermissionsButton kind="device" id={clientId} name={name} />
              </Row>
            ))}
          />
          <Rows
            title="Agents"
            rows={[
              ...data.agentSessions.map((session) => <AgentSessionRow key={session.sessionId} session={session} />),
              ...data.agentClients.map((client) => <AgentClientRow key={client.clientId} client={client} />),
              ...data.watchers.map((watcher) => <WatcherRow key={watcher.id} watcher={watcher} now={now} />),
              ...data.pollSessions.map((session) => (
                <PollSessionRow key={`poll ${session.number}`} session={session} now={now} />
              )),
            ]}
          />
          <Rows
            title="Terminals"
            rows={data.terminals.map(({ clientId, tabId, principalName, command, attachment }) => (
              <Row
                key={`${clientId} ${tabId}`}
                icon={SquareTerminal}
                title={<Name>{principalName}</Name>}
                detail={facts(command ?? "Shell", ATTACHMENT_TEXT[attachment])}
              />
            ))}
          />
        </>
      )}
    </Page>
  );
}
