import { ExternalLink } from "lucide-preact";
import { useState } from "preact/hooks";
import { cloudAccount, openFeedbackIssue, submitFeedback, type FeedbackKind } from "../../host/api/cloud";
import { serverInfo } from "../../host/api/network";
import { checkForUpdate, installUpdate, type UpdateInfo } from "../../host/api/updates";
import { useQuery } from "../../host/hooks";
import { AttemptScope } from "../../ui/attempt";
import { Button, Segmented } from "../../ui/controls";
import { Badge, Card, Page, Row } from "../../ui/layout";

const KINDS: [FeedbackKind, string][] = [
  ["bug", "Something is wrong"],
  ["feature", "I have an idea"],
];

function Offer({ update }: { update: UpdateInfo }) {
  const title = (
    <>
      Velnor {update.version} {update.date && <Badge tone="neutral">{update.date.split(" ")[0]}</Badge>}
    </>
  );
  return (
    <Row title={title} detail={update.notes && <span class="release-notes selectable">{update.notes}</span>}>
      <Button look="primary" onClick={() => installUpdate()}>
        Install and restart
      </Button>
    </Row>
  );
}

function Updates() {
  const version = useQuery(serverInfo).data?.version ?? "";
  // Absent until a check has answered; null when it found nothing newer.
  const [update, setUpdate] = useState<UpdateInfo | null>();
  const check = () => {
    setUpdate(undefined);
    return checkForUpdate().then(setUpdate);
  };
  return (
    <Card title="Updates">
      <Row title={`Version ${version}`} detail={update === null && "This is the newest version."}>
        <Button onClick={check}>Check for updates</Button>
      </Row>
      {update && <Offer update={update} />}
    </Card>
  );
}

function Message({ kind }: { kind: FeedbackKind }) {
  const signedIn = useQuery(cloudAccount).data?.signedIn ?? false;
  const [message, setMessage] = useState("");
  const [sent, setSent] = useState(false);
  const send = async () => {
    setSent(false);
    await submitFeedback({ kind, message });
    setMessage("");
    setSent(true);
  };
  if (!signedIn) return <Row title="Send a message" detail="Sign in under Cloud to send feedback from here." />;
  return (
    <div class="row feedback">
      <AttemptScope>
        <textarea
          class="text-field selectable"
          aria-label="Feedback"
          placeholder="Your message goes to Velnor Cloud, with your account and the version."
          value={message}
          onInput={({ currentTarget }) => setMessage(currentTarget.value)}
        />
        <div class="row-text row-detail" role="status">
          {sent && message === "" && "Sent. Thank you!"}
        </div>
        <Button look="primary" onClick={send}>
          Send
        </Button>
      </AttemptScope>
    </div>
  );
}

function Feedback() {
  const [kind, setKind] = useState<FeedbackKind>("bug");
  return (
    <Card title="Feedback">
      <Row title="What is it about?">
        <Segmented label="Kind of feedback" options={KINDS} value={kind} onChange={setKind} />
      </Row>
      <Message kind={kind} />
      <Row title="Report it in public" detail="Opens the tracker in your browser.">
        <Button icon={ExternalLink} onClick={() => openFeedbackIssue({ kind })}>
          Open the tracker
        </Button>
      </Row>
    </Card>
  );
}

export function AboutSection() {
  return (
    <Page title="About" lead="Keep Velnor up to date, and say what you think of it.">
      <Updates />
      <Feedback />
    </Page>
  );
}
