import { Globe, UserRound } from "lucide-preact";
import { useState } from "preact/hooks";
import {
  accountChanged,
  brokerEnabled,
  brokerStatus,
  cloudAccount,
  logOut,
  setBrokerEnabled,
  startLogin,
  type AccountOutcome,
  type BrokerStatus,
  type CloudAccount,
  type CloudLoginStart,
} from "../../host/api/cloud";
import { useHostEvent, useQuery } from "../../host/hooks";
import { Button, Switch } from "../../ui/controls";
import { Badge, Card, Page, Row, type Tone } from "../../ui/layout";

const FAILURES: Partial<Record<AccountOutcome, string>> = {
  expired: "The code expired before it was approved.",
  denied: "The sign-in was refused.",
  error: "The sign-in failed. The log may say why.",
};

const RELAY_STATES: Record<BrokerStatus["state"], [Tone, string]> = {
  disabled: ["warning", "Not signed in"],
  connecting: ["neutral", "Connecting"],
  online: ["good", "Online"],
  error: ["bad", "Offline"],
};

function SignIn({ apiOrigin }: { apiOrigin: string }) {
  const [attempt, setAttempt] = useState<CloudLoginStart>();
  const [failure, setFailure] = useState<string>();
  useHostEvent(accountChanged, ({ outcome }) => {
    setAttempt(undefined);
    setFailure(FAILURES[outcome]);
  });

  if (!attempt) {
    const start = () => {
      setFailure(undefined);
      return startLogin().then(setAttempt);
    };
    return (
      <Row icon={UserRound} title="Not signed in" detail={`Your browser signs you in to ${apiOrigin}.`} error={failure}>
        <Button look="primary" onClick={start}>
          Sign in
        </Button>
      </Row>
    );
  }
  const detail = (
    <>
      If no page has opened, go to <b class="selectable name">{attempt.verificationUri}</b>
    </>
  );
  return (
    <Row icon={UserRound} title="Confirm this code in your browser" detail={detail}>
      <output class="user-code selectable" aria-label="Sign-in code">
        {attempt.userCode}
      </output>
      <Button onClick={() => logOut()}>Cancel</Button>
    </Row>
  );
}

function Account({ account }: { account: CloudAccount }) {
  if (account.signedIn) {
    return (
      <Row icon={UserRound} title={account.email ?? "Signed in"} detail={account.origin}>
        <Button onClick={() => logOut()}>Sign out</Button>
      </Row>
    );
  }
  if (account.apiOrigin === null) {
    return <Row icon={UserRound} title="No cloud" detail="This copy of Velnor has no cloud service to sign in to." />;
  }
  return <SignIn apiOrigin={account.apiOrigin} />;
}

function Relay() {
  const enabled = useQuery(brokerEnabled);
  const status = useQuery(brokerStatus).data;
  const state = enabled.data && status && RELAY_STATES[status.state];
  return (
    <Card title="Relay">
      <Row
        icon={Globe}
        title={<>Cloud relay {state && <Badge tone={state[0]}>{state[1]}</Badge>}</>}
        detail="Lets devices outside this network connect. They still have to pair, and you still approve them."
        error={enabled.error ?? (enabled.data ? status?.detail : undefined)}
      >
        <Switch label="Cloud relay" on={enabled.data} onChange={(enabled) => setBrokerEnabled({ enabled })} />
      </Row>
    </Card>
  );
}

export function CloudSection() {
  const { data, error } = useQuery(cloudAccount);
  return (
    <Page title="Cloud" lead="Reach this computer from other networks.">
      <Card title="Account" error={error}>
        {data && <Account account={data} />}
      </Card>
      <Relay />
    </Page>
  );
}
