import { useEffect, useState } from "preact/hooks";
import {
  archivedCaptures,
  archivedName,
  captureNaming,
  deleteAllArchived,
  insightState,
  previewCaptureNaming,
  setCaptureNaming,
  setCaptureReading,
  trashCapture,
  unarchiveCapture,
  type CaptureNaming,
  type InsightAvailability,
} from "../../host/api/captures";
import { capturableWindows, codeTheme, setCapturableWindows, setCodeTheme } from "../../host/api/general";
import { useQuery } from "../../host/hooks";
import { useAttempt } from "../../ui/attempt";
import { Button, Segmented, Switch } from "../../ui/controls";
import { Archive as ArchiveIcon } from "lucide-preact";
import { ConfirmButton } from "../../ui/dialog";
import { Badge, Card, Name, Page, Row, type Tone } from "../../ui/layout";
import { useSteadyList } from "../../ui/steady-list";
import { counted } from "../../ui/text";

/** The window whose title the preview pretends to have captured. */
const SAMPLE_WINDOW = "Captures";

const CODE_THEMES: ["dark" | "light", string][] = [
  ["dark", "Dark"],
  ["light", "Light"],
];

/** Code sheets, and whether Velnor's panels may be captured. */
function Looks() {
  const theme = useQuery(codeTheme);
  const own = useQuery(capturableWindows);
  return (
    <Card>
      <Row title="Code sheets" detail="The colours of a code capture when it is made." error={theme.error}>
        <Segmented
          label="Code sheets"
          options={CODE_THEMES}
          value={theme.data === undefined ? undefined : /light/i.test(theme.data) ? "light" : "dark"}
          onChange={(theme) => setCodeTheme({ theme })}
        />
      </Row>
      <Row
        title="Capture Velnor's panels"
        detail="The captures panel and the controls then show in screenshots, recordings and shared screens."
        error={own.error}
      >
        <Switch label="Capture Velnor's panels" on={own.data} onChange={(on) => setCapturableWindows({ on })} />
      </Row>
    </Card>
  );
}

const PRESET_TITLES: [keyof CaptureNaming["presets"], string][] = [
  ["appAndWindow", "App and window"],
  ["dateAndTime", "Date and time"],
  ["whatItsAbout", "What it's about"],
];

function TemplateField({ naming }: { naming?: CaptureNaming }) {
  const attempt = useAttempt();
  const stored = naming?.template ?? "";
  const [draft, setDraft] = useState(stored);
  useEffect(() => setDraft(stored), [stored]);
  const preview = useQuery(previewCaptureNaming, { template: draft, windowTitle: SAMPLE_WINDOW });
  const save = (template: string) => {
    setDraft(template);
    if (template !== stored) void attempt(() => setCaptureNaming({ template }));
  };
  return (
    <>
      <Row title="Title template" detail="Captures that you haven't named are listed under this.">
        <input
          class="text-field naming-field"
          aria-label="Title template"
          spellcheck={false}
          value={draft}
          onInput={({ currentTarget }) => setDraft(currentTarget.value)}
          onBlur={({ currentTarget }) => save(currentTarget.value)}
          onKeyDown={({ key, currentTarget }) => {
            if (key === "Escape") setDraft(stored);
            if (key === "Enter") currentTarget.blur();
          }}
        />
      </Row>
      <Row title="Preview" detail="A screenshot of this window, taken now." error={preview.error}>
        <span class={preview.data ? "naming-preview" : "naming-preview empty-preview"} aria-label="Preview">
          {preview.data === undefined ? "" : (preview.data ?? "No title — the capture keeps its id")}
        </span>
      </Row>
      <Row title="Presets">
        {naming &&
          PRESET_TITLES.map(([key, title]) => (
            <Button key={key} onClick={() => save(naming.presets[key])}>
              {title}
            </Button>
          ))}
      </Row>
    </>
  );
}

/**
 * The captures put away in the archive. The captures panel lists them too, but it shows only while some capture is
 * live: with every one archived, they are reached here.
 */
function Archive() {
  const { data, error } = useQuery(archivedCaptures);
  const { shown, leaving, stayed, hold } = useSteadyList(data, (capture) => capture.id);
  /** Shown as gone at once; back if it fails, with the error beside the archive. */
  const act = (id: string, outcome: string, run: () => Promise<unknown>) => {
    leaving(id, outcome);
    return run().catch((error: unknown) => {
      stayed(id);
      throw error;
    });
  };
  const count = data?.length ?? 0;
  return (
    <Card title="Archive" error={error}>
      {data?.length === 0 && shown.length === 0 && (
        <Row title="Nothing archived" detail="Captures that you archive wait here." />
      )}
      <div class="rows" {...hold}>
        {shown.map(({ row: capture, gone }) => (
          <Row key={capture.id} icon={ArchiveIcon} title={<Name>{archivedName(capture)}</Name>}>
            {gone ? (
              <Badge tone="neutral">{gone}</Badge>
            ) : (
              <>
                <Button
                  label={`Restore ${archivedName(capture)}`}
                  onClick={() => act(capture.id, "Restored", () => unarchiveCapture({ captureId: capture.id }))}
                >
                  Restore
                </Button>
                <Button
                  label={`Delete ${archivedName(capture)}`}
                  onClick={() => act(capture.id, "Deleted", () => trashCapture({ captureId: capture.id }))}
                >
                  Delete
                </Button>
              </>
            )}
          </Row>
        ))}
      </div>
      {count > 0 && (
        <Row title="Delete every archived capture" detail="They go for good.">
          <ConfirmButton
            action="Delete All Archived"
            confirm={`Delete ${count}`}
            look="danger"
            question={`Delete ${counted(count, "archived capture")}?`}
            consequence="They go for good: they can't be restored afterwards."
            onConfirm={() => deleteAllArchived(undefined)}
          />
        </Row>
      )}
    </Card>
  );
}

/** What the model's state means for the operator, and how it shows. */
const AVAILABILITY: Record<InsightAvailability, [tone: Tone, label: string, detail: string]> = {
  ready: ["good", "Ready", "New captures are described on this computer as they are read."],
  deviceNotEligible: ["neutral", "Not on this computer", "This computer can't run the on-device model."],
  notEnabled: ["warning", "Turned off", "The on-device model is turned off in the system's settings."],
  modelNotReady: ["warning", "Not ready yet", "The on-device model is still being prepared."],
  noFramework: [
    "neutral",
    "No model here",
    "This system has no on-device model: captures are read for their text, but not described.",
  ],
  unknown: ["neutral", "Unavailable", "The on-device model can't be used just now."],
};

function ModelState() {
  const state = useQuery(insightState);
  const shown = state.data && AVAILABILITY[state.data.availability];
  return (
    <Row
      title={<>On-device descriptions {shown && <Badge tone={shown[0]}>{shown[1]}</Badge>}</>}
      detail={shown?.[2]}
      error={state.error}
    />
  );
}

function Tokens({ naming }: { naming: CaptureNaming }) {
  return (
    <Card title="What a template can name">
      <dl class="naming-tokens">
        {naming.variables.map(({ name, about }) => (
          <div key={name}>
            <dt>
              <code>{`{${name}}`}</code>
            </dt>
            <dd>{about}</dd>
          </div>
        ))}
      </dl>
    </Card>
  );
}

export function CapturesSection() {
  const naming = useQuery(captureNaming);
  return (
    <Page title="Captures" lead="How screenshots and recordings are named, and whether they are read on this computer.">
      <Card error={naming.error}>
        <TemplateField naming={naming.data} />
      </Card>
      <Card>
        <Row
          title="Read captures on this computer"
          detail="Each capture's text is read and described here, and {headline} and {summary} become available."
        >
          <Switch
            label="Read captures on this computer"
            on={naming.data?.describes}
            onChange={(enabled) => setCaptureReading({ enabled })}
          />
        </Row>
        <ModelState />
      </Card>
      <Looks />
      <Archive />
      {naming.data && <Tokens naming={naming.data} />}
    </Page>
  );
}
