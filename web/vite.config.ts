import { readdirSync } from "node:fs";
import { resolve } from "node:path";
import { defineConfig, type Plugin } from "vite";

/** Every page at the top of the folder being built is an entry of its own. */
const everyPage: Plugin = {
  name: "every-page",
  config({ root = "." }) {
    const folder = resolve(root);
    const pages = readdirSync(folder).filter((name) => name.endsWith(".html"));
    return { build: { rollupOptions: { input: pages.map((name) => resolve(folder, name)) } } };
  },
};

export default defineConfig({
  base: "./",
  plugins: [everyPage],
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
  build: { target: ["es2020", "safari15"], emptyOutDir: true, modulePreload: { polyfill: false } },
});
