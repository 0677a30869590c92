// The code sheet: picked text typeset as a picture, drawn at the window's pixel scale.

export interface CodeSource {
  text: string;
  lang: string;
  theme: string;
  filename: string;
  frame?: string;
  origin: "selection" | "text" | "elements" | "typed";
}

const LANGS: Record<string, string> = {
  c: "c",
  cc: "cpp",
  cpp: "cpp",
  h: "c",
  hpp: "cpp",
  js: "javascript",
  ts: "typescript",
  tsx: "typescript",
  py: "python",
  rs: "rust",
  go: "go",
  sh: "shell",
  json: "json",
  html: "html",
  css: "css",
  md: "markdown",
};

/** The language that a file's name suggests, else plain text. */
export function langFor(filename: string): string {
  const dot = filename.lastIndexOf(".");
  return (dot >= 0 && LANGS[filename.slice(dot + 1).toLowerCase()]) || "plain";
}

/** The file name of a document's address, or the window's title, or nothing. */
export function filenameFor(documentUrl?: string, windowTitle?: string): string {
  if (documentUrl) {
    try {
      const name = decodeURIComponent(new URL(documentUrl).pathname.split("/").pop() ?? "");
      if (name) return name;
    } catch {
      // Not an address: the title then.
    }
  }
  return windowTitle?.trim() ?? "";
}

const PALETTES = {
  dark: { background: "#161a22", bar: "#222734", text: "#e6e9f0", muted: "#8a93a6" },
  light: { background: "#fbfbfd", bar: "#eceef3", text: "#1b1f27", muted: "#667085" },
};

const FONT = 14;
const LINE = 21;
const PAD = 22;
const BAR = 34;
const MAX_COLUMNS = 160;

/** The sheet as a PNG data URL. */
export function renderSheet(code: CodeSource, scale: number): string {
  const palette = /light/i.test(code.theme) ? PALETTES.light : PALETTES.dark;
  const lines = code.text.replace(/\t/g, "    ").split("\n");
  const canvas = document.createElement("canvas");
  const context = canvas.getContext("2d")!;
  const mono = `${FONT}px "DejaVu Sans Mono", ui-monospace, monospace`;
  context.font = mono;
  const widest = Math.max(...lines.map((line) => context.measureText(line.slice(0, MAX_COLUMNS)).width), 240);
  const bar = code.filename ? BAR : 0;
  const width = Math.ceil(widest + 2 * PAD);
  const height = Math.ceil(bar + 2 * PAD + lines.length * LINE);
  canvas.width = Math.round(width * scale);
  canvas.height = Math.round(height * scale);
  context.scale(scale, scale);
  context.fillStyle = palette.background;
  context.fillRect(0, 0, width, height);
  if (bar) {
    context.fillStyle = palette.bar;
    context.fillRect(0, 0, width, bar);
    context.fillStyle = palette.muted;
    context.font = `12px system-ui, "DejaVu Sans", sans-serif`;
    context.textBaseline = "middle";
    context.fillText(code.filename, PAD, bar / 2);
  }
  context.font = mono;
  context.textBaseline = "alphabetic";
  context.fillStyle = palette.text;
  lines.forEach((line, i) => context.fillText(line.slice(0, MAX_COLUMNS), PAD, bar + PAD + (i + 1) * LINE - 6));
  return canvas.toDataURL("image/png");
}
