import { defineConfig } from "vite";

export default defineConfig({
  base: "./",
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
  build: { target: ["es2020", "safari15"], emptyOutDir: true, modulePreload: { polyfill: false } },
});
