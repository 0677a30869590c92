import { useLayoutEffect, useState } from "preact/hooks";
import type { Observable } from "../protocol/observable";

/** The current value. The component is drawn again whenever it changes. */
export function useValue<T>(observable: Observable<T>): T {
  const [, redraw] = useState(0);
  useLayoutEffect(() => observable.listen(() => redraw((count) => count + 1)), [observable]);
  return observable.value;
}

/** Calls `resized` at first and whenever the element's size changes. */
export function useResize(element: { current: Element | null }, resized: (size: DOMRectReadOnly) => void) {
  useLayoutEffect(() => {
    const observer = new ResizeObserver(([entry]) => resized(entry!.contentRect));
    observer.observe(element.current!);
    return () => observer.disconnect();
  }, []);
}
