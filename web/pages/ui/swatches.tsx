/** A row of colour buttons, the chosen one marked; the page styles them by `look`, which reads `--swatch`. */
export function Swatches(props: {
  colours: readonly string[];
  chosen: string;
  look: string;
  onPick: (colour: string) => void;
}) {
  return props.colours.map((swatch) => (
    <button
      key={swatch}
      class={`${props.look} ${swatch === props.chosen ? "on" : ""}`}
      aria-label={`Colour ${swatch}`}
      style={{ "--swatch": swatch }}
      onClick={() => props.onPick(swatch)}
    />
  ));
}
