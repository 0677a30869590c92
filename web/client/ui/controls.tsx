import type { LucideIcon } from "lucide-preact";
import type { JSX } from "preact";

/** For a button's mouse-down: leaves the keyboard's focus where it is, so that an on-screen keyboard stays up. */
export const keepFocus = (event: Event) => event.preventDefault();

export const Spinner = () => <span class="spinner" aria-hidden="true" />;

type IconButtonProps = {
  icon: LucideIcon;
  label: string;
  /**
   * Why the control can't be used now. It stays tappable, and a tap hands the reason to `onBarred`: a finger gets no
   * tooltip, and a control that ignores it looks broken.
   */
  barred?: string;
  onBarred?(why: string): void;
} & Omit<JSX.IntrinsicElements["button"], "icon">;

export function IconButton({ icon: Icon, label, barred, onBarred, onClick, ...rest }: IconButtonProps) {
  return (
    <button
      class="icon-button"
      aria-label={label}
      title={barred ?? label}
      aria-disabled={barred ? "true" : undefined}
      onMouseDown={keepFocus}
      onClick={barred ? () => onBarred?.(barred) : onClick}
      {...rest}
    >
      <Icon />
    </button>
  );
}

export function Badge({ icon: Icon, busy }: { icon: LucideIcon; busy?: boolean }) {
  return <span class="badge">{busy ? <Spinner /> : <Icon />}</span>;
}

interface TileProps {
  icon: LucideIcon;
  title: string;
  detail: string;
  busy?: boolean;
  disabled?: boolean;
  onClick(): void;
}

/** One thing that can be opened. */
export function Tile({ icon, title, detail, busy, disabled, onClick }: TileProps) {
  return (
    <button class="tile" disabled={disabled || busy} onClick={onClick}>
      <Badge icon={icon} busy={busy} />
      <span class="tile-text">
        <strong>{title}</strong>
        <small>{detail}</small>
      </span>
    </button>
  );
}
