import { Check, Copy, Plus, RefreshCw } from "lucide-preact";
import { createContext, type ComponentChildren } from "preact";
import { useContext, useLayoutEffect, useMemo, useState } from "preact/hooks";
import { encode } from "uqr";
import { createPairingCode, pairingCompleted, pairingDismissed, type PairingCode } from "../host/api/devices";
import { interfaces, serverInfo } from "../host/api/network";
import { errorText } from "../host/bridge";
import { useHostEvent, useNow, useQuery } from "../host/hooks";
import { ErrorText } from "../ui/attempt";
import { Button, Segmented, Select } from "../ui/controls";
import { Dialog } from "../ui/dialog";
import { countdown } from "../ui/text";
import { interfaceOptions, PortNotice } from "./sections/network";

const ROADS = [
  ["local", "This network"],
  ["relay", "Cloud relay"],
] as const;

function QrCode({ text }: { text: string }) {
  const { size, path } = useMemo(() => {
    const { size, data } = encode(text, { border: 3 });
    const modules = data.flatMap((row, y) => row.map((dark, x) => (dark ? `M${x} ${y}h1v1h-1z` : "")));
    return { size, path: modules.join("") };
  }, [text]);
  return (
    <svg
      viewBox={`0 0 ${size} ${size}`}
      shape-rendering="crispEdges"
      role="img"
      aria-label="QR code of the pairing link"
    >
      <path d={path} />
    </svg>
  );
}

function Link({ url }: { url: string }) {
  const [copied, setCopied] = useState<string>();
  const copy = () => navigator.clipboard.writeText(url).then(() => setCopied(url));
  return (
    <div class="pairing-link">
      <input
        class="text-field"
        readOnly
        aria-label="Pairing link"
        value={url}
        onFocus={(e) => e.currentTarget.select()}
      />
      <Button icon={copied === url ? Check : Copy} label="Copy the link" onClick={copy} />
    </div>
  );
}

function Code({ pairing, renew }: { pairing: PairingCode; renew: (interfaceId?: string) => Promise<void> }) {
  const left = pairing.expiresAtMs - useNow(1000);
  const [road, setRoad] = useState<"local" | "relay">("local");
  const networks = interfaceOptions(useQuery(interfaces).data ?? []);
  const relayLink = road === "relay" ? pairing.cloudUrl : null;
  const link = relayLink ?? pairing.qrUrl;
  return (
    <div class={left > 0 ? "pairing" : "pairing expired"}>
      <div class="qr">
        <QrCode text={link} />
        {left <= 0 && (
          <Button look="primary" icon={RefreshCw} onClick={() => renew()}>
            New code
          </Button>
        )}
      </div>
      <div class="pairing-steps">
        {pairing.cloudUrl && <Segmented label="Connect through" options={ROADS} value={road} onChange={setRoad} />}
        <p>
          Scan the code with the tablet's camera
          {relayLink ? (
            "."
          ) : (
            <>
              , or open <b>{pairing.url}</b> in its browser and type:
            </>
          )}
        </p>
        <output class="pairing-code" aria-label="Pairing code">
          {pairing.code}
        </output>
        <p role="timer">{left > 0 ? `Works once, for another ${countdown(left)}` : "This code has expired."}</p>
        {!relayLink && networks.length > 1 && (
          <Select label="Network" options={networks} value={pairing.interfaceId} onChange={renew} />
        )}
        <Link url={link} />
      </div>
    </div>
  );
}

function PairingDialog({ close }: { close: () => void }) {
  const [pairing, setPairing] = useState<PairingCode>();
  const [error, setError] = useState<string>();
  const port = useQuery(serverInfo).data?.portStatus;
  const renew = (interfaceId?: string) => createPairingCode(interfaceId ? { interfaceId } : {}).then(setPairing);
  useLayoutEffect(() => void renew().catch((failure: unknown) => setError(errorText(failure))), []);
  useHostEvent(pairingCompleted, close);
  useHostEvent(pairingDismissed, ({ code }) => code.toUpperCase() === pairing?.code && close());
  return (
    <Dialog wide title="Pair a device" onDismiss={close} buttons={<Button onClick={close}>Close</Button>}>
      {port?.status === "unavailable" && <PortNotice status={port} />}
      {pairing && <Code pairing={pairing} renew={renew} />}
      <ErrorText>{error}</ErrorText>
    </Dialog>
  );
}

const OpenPairing = createContext(() => {});

/** Holds the dialog above the sections, so that it outlives the button that opened it. */
export function PairingProvider({ children }: { children: ComponentChildren }) {
  const [open, setOpen] = useState(false);
  return (
    <OpenPairing.Provider value={() => setOpen(true)}>
      {children}
      {open && <PairingDialog close={() => setOpen(false)} />}
    </OpenPairing.Provider>
  );
}

export function PairButton() {
  return (
    <Button look="primary" icon={Plus} onClick={useContext(OpenPairing)}>
      Pair a device
    </Button>
  );
}
