import type { LucideIcon } from "lucide-preact";
import type { JSX } from "preact";

/** For a button's mouse-down: leaves the keyboard's focus where it is, so that an on-screen keyboard stays up. */
export const keepFocus = (event: Event) => event.preventDefault();

export const Spinner = () => <span class="spinner" aria-hidden="true" />;

type IconButtonProps = { icon: LucideIcon; label: string } & Omit<JSX.IntrinsicElements["button"], "icon">;

export function IconButton({ icon: Icon, label, ...rest }: IconButtonProps) {
  return (
    <button class="icon-button" aria-label={label} title={label} onMouseDown={keepFocus} {...rest}>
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
