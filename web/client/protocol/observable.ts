/** Calls its listeners with each value that is emitted. */
export class Emitter<T = void> {
  private listeners = new Set<(value: T) => void>();

  /** Returns the function that stops listening. */
  listen(listener: (value: T) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  emit(value: T) {
    for (const listener of [...this.listeners]) listener(value);
  }
}

/** A value that is replaced, never changed in place, and announces each replacement. */
export class Observable<T> extends Emitter<T> {
  constructor(private current: T) {
    super();
  }

  get value(): T {
    return this.current;
  }

  set(value: T) {
    this.current = value;
    this.emit(value);
  }

  update(changes: Partial<T>) {
    this.set({ ...this.current, ...changes });
  }
}
