export interface TextStyle {
  color?: string;
  background?: string;
  fontWeight?: "bold";
}

// prettier-ignore
const BASIC_COLOURS = [
  "#3b4150", "#ff7d78", "#55cf92", "#eab54e", "#7fa7ff", "#d592f0", "#5ccfdc", "#d5d9e2",
  "#7b8394", "#ffa5a1", "#8be3b6", "#f5d183", "#a9c4ff", "#e5b8f7", "#94e3ec", "#ffffff",
];

function paletteColour(index: number): string | undefined {
  if (index < 16) return BASIC_COLOURS[index];
  const level = (step: number) => (step % 6 === 0 ? 0 : 55 + 40 * (step % 6));
  const cube = [36, 6, 1].map((place) => level(Math.floor((index - 16) / place)));
  return `rgb(${index < 232 ? cube : Array(3).fill(8 + 10 * (index - 232))})`;
}

function restyle(before: TextStyle, parameters: string): TextStyle {
  let style = { ...before };
  const codes = parameters.replaceAll("::", ":").split(/[;:]/).map(Number);
  for (let code; (code = codes.shift()) !== undefined;) {
    const layer = (code >= 40 && code < 50) || code >= 100 ? "background" : "color";
    const digit = code % 10;
    if (code === 0) style = {};
    else if (code === 1 || code === 22) style.fontWeight = code === 1 ? "bold" : undefined;
    else if (code >= 90) style[layer] = paletteColour(8 + digit);
    else if (code < 30 || code >= 50) continue;
    else if (digit !== 8) style[layer] = digit === 9 ? undefined : paletteColour(digit);
    else style[layer] = codes.shift() === 5 ? paletteColour(codes.shift() ?? 0) : `rgb(${codes.splice(0, 3)})`;
  }
  return style;
}

/** Cuts a terminal's text into runs of one style. Escape sequences other than colours are dropped. */
export function styledRuns(text: string): { text: string; style: TextStyle }[] {
  let style: TextStyle = {};
  return text.split(/(\x1b\[[\d;:]*m)/).flatMap((piece, index) => {
    if (index % 2 === 1) style = restyle(style, piece.slice(2, -1));
    const plain = index % 2 === 1 ? "" : piece.replace(/\x1b\].*?(\x07|\x1b\\)|[\x00-\x09\x0b-\x1f]/g, "");
    return plain ? [{ text: plain, style }] : [];
  });
}
