import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { errorText, type HostEvent, type Query } from "./bridge";

/** Both members are absent until the first answer has come. */
export interface Answer<Result> {
  data?: Result;
  error?: string;
}

/** The query's current answer, fetched again whenever it goes out of date. */
export function useQuery<Result>(query: Query<Result>): Answer<Result>;
export function useQuery<Result, Args>(query: Query<Result, Args>, args: Args): Answer<Result>;
export function useQuery<Result, Args>(query: Query<Result, Args>, args?: Args): Answer<Result> {
  const [answer, setAnswer] = useState<Answer<Result>>({});
  // A layout effect, because ordinary ones wait for a paint that a hidden window never makes.
  useLayoutEffect(() => {
    let latest = 0;
    const load = async () => {
      const request = ++latest;
      const next = await query.fetch(args as Args).then(
        (data) => ({ data }),
        (error: unknown) => ({ error: errorText(error) }),
      );
      if (request === latest) setAnswer(next);
    };
    const unsubscribe = query.onStale(() => void load());
    void load();
    return () => {
      latest = -1;
      unsubscribe();
    };
  }, [query, JSON.stringify(args)]);
  return answer;
}

/**
 * Shows the answer to the latest call made through it alone: the host answers calls in any order, so a list asked for
 * before a change may come after the change's own answer. Gives a promise of whether the answer was shown.
 */
export function useLatest(): <T>(answer: Promise<T>, show: (value: T) => void) => Promise<boolean> {
  const latest = useRef(0);
  return async (answer, show) => {
    const call = ++latest.current;
    const value = await answer;
    if (call !== latest.current) return false;
    show(value);
    return true;
  };
}

/**
 * A setting of several members that the page changes one member at a time. Each change starts from the last one sent
 * until the host's answer after it has come, so that a quick second change doesn't undo the first with what the page
 * fetched before it. The value shown is the same.
 */
export function useSetting<Value extends object>(
  query: Query<Value>,
  save: (value: Value) => Promise<unknown>,
): { answer: Answer<Value>; value?: Value; change: (part: Partial<Value>) => void } {
  const answer = useQuery(query);
  const [, rerender] = useState(0);
  const latest = useRef(answer);
  latest.current = answer;
  // What was sent last, while saves are on their way, and the answer that was current when the last one ended.
  const sent = useRef<{ value: Value; saving: number; answerBefore?: Answer<Value> } | null>(null);
  if (sent.current && sent.current.saving === 0 && sent.current.answerBefore !== answer) sent.current = null;
  const value = sent.current?.value ?? answer.data;
  const change = (part: Partial<Value>) => {
    const from = sent.current?.value ?? latest.current.data;
    if (!from) return;
    const next = { ...from, ...part };
    const saving = (sent.current?.saving ?? 0) + 1;
    sent.current = { value: next, saving };
    rerender((count) => count + 1);
    void save(next)
      .catch(() => {})
      .finally(() => {
        const current = sent.current;
        if (!current) return;
        current.saving -= 1;
        if (current.saving === 0) current.answerBefore = latest.current;
      });
  };
  return { answer, value, change };
}

export function useHostEvent<Payload>(event: HostEvent<Payload>, listener: (payload: Payload) => void): void {
  const current = useRef(listener);
  current.current = listener;
  useLayoutEffect(() => event((payload) => current.current(payload)), [event]);
}

/** The time in Unix milliseconds, renewed at the given interval. */
export function useNow(intervalMs: number): number {
  const [, setTick] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setTick((tick) => tick + 1), intervalMs);
    return () => clearInterval(timer);
  }, [intervalMs]);
  return Date.now();
}
