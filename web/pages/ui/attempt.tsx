// Shows a command's error where it happened. A row, a card or a dialog is a scope; the controls
// inside it run their handlers through `useAttempt`, and a rejection appears in that scope.

import { createContext, type ComponentChildren } from "preact";
import { useContext, useState } from "preact/hooks";
import { errorText } from "../host/bridge";

export type Attempt = (action: () => unknown) => Promise<void>;

const Scope = createContext<Attempt>(async (action) => void (await action()));

export const useAttempt = (): Attempt => useContext(Scope);

export function ErrorText({ children }: { children: string | undefined }) {
  return children === undefined ? null : (
    <p class="error-text" role="alert">
      {children}
    </p>
  );
}

/** `error` is shown while no attempt has failed: pass the error of the query that fills the scope. */
export function AttemptScope({ error, children }: { error?: string | undefined; children: ComponentChildren }) {
  const [failure, setFailure] = useState<string>();
  const attempt: Attempt = async (action) => {
    try {
      await action();
      setFailure(undefined);
    } catch (rejection) {
      setFailure(errorText(rejection));
    }
  };
  return (
    <Scope.Provider value={attempt}>
      {children}
      <ErrorText>{failure ?? error}</ErrorText>
    </Scope.Provider>
  );
}

/** For commands that answer false where they could not do what was asked. */
export async function mustSucceed(done: Promise<boolean>, failure: string): Promise<void> {
  if (!(await done)) throw new Error(failure);
}
