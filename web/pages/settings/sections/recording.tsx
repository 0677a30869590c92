import { useEffect, useState } from "preact/hooks";
import {
  audioLevels,
  microphones,
  recordingAudio,
  recordingKeys,
  recordingTimelapse,
  setRecordingAudio,
  setRecordingKeys,
  setRecordingTimelapse,
  TIMELAPSE_SPEED,
  setWebcamOverlay,
  WEBCAM_OPACITY,
  WEBCAM_SIZE,
  webcamOverlay,
  webcams,
  type AudioLevels,
  type Corner,
  type CornerShape,
  type MediaDevice,
} from "../../host/api/recording";
import { useQuery, useSetting } from "../../host/hooks";
import { Segmented, Select, Slider, Switch } from "../../ui/controls";
import { Card, Page, Row } from "../../ui/layout";

const CORNERS: [Corner, string][] = [
  ["top-left", "Top left"],
  ["top-right", "Top right"],
  ["bottom-left", "Bottom left"],
  ["bottom-right", "Bottom right"],
];

const SHAPES: [CornerShape, string][] = [
  ["rectangle", "Square corners"],
  ["rounded", "Rounded"],
  ["circle", "Circle"],
];

/**
 * The host listens while it is asked, so the meters ask only while they can be seen: a hidden Settings window keeps its
 * page, and must not keep the microphone open.
 */
const LEVELS_EVERY_MS = 100;

/** The system's own choice first, then each device by name; an id that is gone is kept, so that nothing jumps. */
function deviceOptions(devices: MediaDevice[] | undefined, chosen: string | null): [string, string][] {
  const options: [string, string][] = [["", "The system's choice"]];
  for (const { id, name } of devices ?? []) options.push([id, name]);
  if (chosen && !options.some(([id]) => id === chosen)) options.push([chosen, "A device that isn't connected"]);
  return options;
}

function useLevels(): AudioLevels | undefined {
  const [levels, setLevels] = useState<AudioLevels>();
  useEffect(() => {
    let stopped = false;
    const timer = setInterval(() => {
      if (document.hidden) return;
      audioLevels.fetch().then(
        (next) => !stopped && setLevels(next),
        () => {},
      );
    }, LEVELS_EVERY_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, []);
  return levels;
}

function Level({ label, value, on }: { label: string; value: number; on: boolean }) {
  const percent = Math.round(Math.min(1, Math.max(0, value)) * 100);
  return (
    <div class={on ? "level" : "level off"} role="meter" aria-label={label} aria-valuenow={percent}>
      <span style={{ width: `${percent}%` }} />
    </div>
  );
}

function Sound() {
  const { answer, value: audio, change } = useSetting(recordingAudio, (config) => setRecordingAudio({ config }));
  const devices = useQuery(microphones);
  const levels = useLevels();
  return (
    <Card title="Sound" error={answer.error}>
      <Row title="Microphone" detail="Your voice, from the microphone chosen below.">
        <Level label="Microphone level" value={levels?.microphone ?? 0} on={audio?.microphone ?? false} />
        <Switch label="Microphone" on={audio?.microphone} onChange={(microphone) => change({ microphone })} />
      </Row>
      <Row nested title="Microphone to use" error={devices.error}>
        <Select
          label="Microphone to use"
          options={deviceOptions(devices.data, audio?.micDeviceId ?? null)}
          value={audio?.micDeviceId ?? ""}
          onChange={(id) => change({ micDeviceId: id || null })}
        />
      </Row>
      <Row title="This computer's sound" detail="What the speakers play, without the microphone.">
        <Level label="Computer sound level" value={levels?.systemAudio ?? 0} on={audio?.systemAudio ?? false} />
        <Switch
          label="This computer's sound"
          on={audio?.systemAudio}
          onChange={(systemAudio) => change({ systemAudio })}
        />
      </Row>
    </Card>
  );
}

function Keys() {
  const answer = useQuery(recordingKeys);
  return (
    <Card title="Keys" error={answer.error}>
      <Row
        title="Record the keys that are pressed"
        detail="Shortcuts keep their keys. Typing into a field is kept as typing, without what was typed."
      >
        <Switch
          label="Record the keys that are pressed"
          on={answer.data?.enabled}
          onChange={(enabled) => setRecordingKeys({ config: { enabled } })}
        />
      </Row>
    </Card>
  );
}

function Timelapse() {
  const answer = useQuery(recordingTimelapse);
  const speed = answer.data;
  return (
    <Card title="Time-lapse" error={answer.error}>
      <Row
        title="Speed the recording up"
        detail={`The recording plays ${TIMELAPSE_SPEED} times faster, without sound: the one running, and the next.`}
      >
        <Switch
          label="Time-lapse"
          on={speed === undefined ? undefined : speed !== null}
          onChange={(on) => setRecordingTimelapse({ speed: on ? TIMELAPSE_SPEED : null })}
        />
      </Row>
    </Card>
  );
}

function Webcam() {
  const { answer, value: webcam, change } = useSetting(webcamOverlay, (config) => setWebcamOverlay({ config }));
  const devices = useQuery(webcams);
  return (
    <Card title="Webcam in a corner" error={answer.error}>
      <Row title="Show the webcam" detail="The camera's picture sits in a corner of the recording.">
        <Switch label="Show the webcam" on={webcam?.enabled} onChange={(enabled) => change({ enabled })} />
      </Row>
      {webcam && (
        <>
          <Row nested title="Camera" error={devices.error}>
            <Select
              label="Camera"
              options={deviceOptions(devices.data, webcam.deviceId)}
              value={webcam.deviceId ?? ""}
              onChange={(id) => change({ deviceId: id || null })}
            />
          </Row>
          <Row nested title="Corner">
            <Segmented
              label="Corner"
              options={CORNERS}
              value={webcam.corner}
              onChange={(corner) => change({ corner })}
            />
          </Row>
          <Row nested title="Shape">
            <Segmented label="Shape" options={SHAPES} value={webcam.shape} onChange={(shape) => change({ shape })} />
          </Row>
          <Row nested title="Size" detail="Of the recording's width.">
            <Slider label="Size" {...WEBCAM_SIZE} value={webcam.size} onCommit={(size) => change({ size })} />
          </Row>
          <Row nested title="Opacity">
            <Slider
              label="Opacity"
              {...WEBCAM_OPACITY}
              value={webcam.opacity}
              onCommit={(opacity) => change({ opacity })}
            />
          </Row>
        </>
      )}
    </Card>
  );
}

export function RecordingSection() {
  return (
    <Page
      title="Recording"
      lead="What a recording takes besides the screen. The switches hold until Velnor quits; the other choices stay."
    >
      <Sound />
      <Keys />
      <Timelapse />
      <Webcam />
    </Page>
  );
}
