import "./theme.css";

export type Theme = "system" | "light" | "dark";

const prefersDark = matchMedia("(prefers-color-scheme: dark)");

/** Colours the page, and with "system" keeps following the system's choice. */
export function applyTheme(theme: Theme) {
  const apply = () => {
    document.documentElement.dataset.theme = theme !== "system" ? theme : prefersDark.matches ? "dark" : "light";
  };
  prefersDark.onchange = apply;
  apply();
}
