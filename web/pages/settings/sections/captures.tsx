import { useEffect, useState } from "preact/hooks";
import {
  captureNaming,
  previewCaptureNaming,
  setCaptureNaming,
  setCaptureReading,
  type CaptureNaming,
} from "../../host/api/captures";
import { useQuery } from "../../host/hooks";
import { useAttempt } from "../../ui/attempt";
import { Button, Switch } from "../../ui/controls";
import { Card, Page, Row } from "../../ui/layout";

/** The window whose title the preview pretends to have captured. */
const SAMPLE_WINDOW = "Captures";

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
      </Card>
      {naming.data && <Tokens naming={naming.data} />}
    </Page>
  );
}
