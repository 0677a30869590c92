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
