import type { LucideIcon } from "lucide-preact";
import type { ComponentChildren } from "preact";
import { useId, useState } from "preact/hooks";
import { useAttempt } from "./attempt";

interface ButtonProps {
  onClick: () => unknown;
  look?: "plain" | "primary" | "danger" | "quiet";
  icon?: LucideIcon;
  /** Names a button whose text alone doesn't say what it acts on, or that has no text. */
  label?: string;
  disabled?: boolean;
  children?: ComponentChildren;
}

export function Button({ onClick, look = "plain", icon: Icon, label, disabled = false, children }: ButtonProps) {
  const attempt = useAttempt();
  const [busy, setBusy] = useState(false);
  const click = async () => {
    if (busy) return;
    setBusy(true);
    await attempt(onClick);
    setBusy(false);
  };
  return (
    <button
      type="button"
      class={`button ${look}${children === undefined ? " icon-only" : ""}`}
      aria-label={label}
      title={children === undefined ? label : undefined}
      aria-busy={busy}
      disabled={disabled}
      onClick={() => void click()}
    >
      {Icon && <Icon size={15} aria-hidden />}
      {children}
    </button>
  );
}

interface SwitchProps {
  label: string;
  /** Absent while the host has not answered yet. */
  on: boolean | undefined;
  onChange: (on: boolean) => unknown;
  disabled?: boolean;
}

export function Switch({ label, on, onChange, disabled = false }: SwitchProps) {
  const attempt = useAttempt();
  return (
    <button
      type="button"
      class="switch"
      role="switch"
      aria-label={label}
      aria-checked={on ?? false}
      disabled={disabled || on === undefined}
      onClick={() => void attempt(() => onChange(!on))}
    />
  );
}

interface ChoiceProps<Value extends string> {
  label: string;
  options: readonly (readonly [value: Value, text: string])[];
  value: string | undefined;
  onChange: (value: Value) => unknown;
}

/** A few choices side by side. It shows what the host holds, so a refused change falls back. */
export function Segmented<Value extends string>({ label, options, value, onChange }: ChoiceProps<Value>) {
  const attempt = useAttempt();
  const group = useId();
  return (
    <div class="segmented" role="radiogroup" aria-label={label}>
      {options.map(([option, text]) => (
        <label key={option} class={option === value ? "chosen" : ""}>
          <input
            type="radio"
            name={group}
            checked={option === value}
            onChange={() => void attempt(() => onChange(option))}
          />
          {text}
        </label>
      ))}
    </div>
  );
}

export function Select<Value extends string>({ label, options, value, onChange }: ChoiceProps<Value>) {
  const attempt = useAttempt();
  return (
    <select
      class="select"
      aria-label={label}
      value={value}
      onChange={({ currentTarget }) => void attempt(() => onChange(currentTarget.value as Value))}
    >
      {options.map(([option, text]) => (
        <option key={option} value={option}>
          {text}
        </option>
      ))}
    </select>
  );
}

export interface RangeProps {
  label: string;
  min: number;
  max: number;
  step: number;
  value: number;
  /** How a value reads beside the slider. */
  show: (value: number) => string;
  /** While the hand moves it. */
  onInput: (value: number) => void;
  /** Once it lets go. */
  onChange?: (value: number) => void;
}

export function Range({ label, min, max, step, value, show, onInput, onChange }: RangeProps) {
  return (
    <div class="slider">
      <input
        type="range"
        aria-label={label}
        min={min}
        max={max}
        step={step}
        value={value}
        onInput={({ currentTarget }) => onInput(Number(currentTarget.value))}
        onChange={({ currentTarget }) => onChange?.(Number(currentTarget.value))}
      />
      <output>{show(value)}</output>
    </div>
  );
}

export type SliderProps = Omit<RangeProps, "onInput" | "onChange"> & { onCommit: (value: number) => unknown };

/** Follows the hand while it moves, and tells the host once it lets go. */
export function Slider({ value, onCommit, ...range }: SliderProps) {
  const attempt = useAttempt();
  const [moving, setMoving] = useState<number | null>(null);
  return (
    <Range
      {...range}
      value={moving ?? value}
      onInput={setMoving}
      onChange={(next) =>
        void attempt(async () => {
          try {
            await onCommit(next);
          } finally {
            setMoving(null);
          }
        })
      }
    />
  );
}
