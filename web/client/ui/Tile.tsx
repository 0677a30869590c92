import { Icon, Spinner, type IconName } from "./Icon";

interface TileProps {
  icon: IconName;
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
      <span class="badge">{busy ? <Spinner /> : <Icon name={icon} />}</span>
      <span class="tile-text">
        <strong>{title}</strong>
        <small>{detail}</small>
      </span>
    </button>
  );
}
