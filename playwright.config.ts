import { defineConfig } from "@playwright/test";
import { execFileSync } from "node:child_process";
import { cpus } from "node:os";

const chromium = process.env.CHROMIUM ?? execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();

// Each worker runs a desktop of its own with the program, its pages and a browser, whose starts take several cores at
// once: a worker for every four cores, as three on fifteen are steady.
const workers = Math.max(1, Math.min(8, Math.floor(cpus().length / 4)));

export default defineConfig({
  outputDir: "build/test-results",
  reporter: "list",
  forbidOnly: true,
  workers,
  timeout: 180_000,
  expect: { timeout: 30_000 },
  use: { launchOptions: { executablePath: chromium, args: ["--disable-gpu", "--disable-quic"] } },
  projects: [
    { name: "tests", testDir: "tests", testMatch: "*.test.ts" },
    { name: "soak", testDir: "tests/soak", testMatch: "*.soak.ts", timeout: 3_600_000 },
    { name: "bench", testDir: "bench", testMatch: "*.bench.ts", timeout: 600_000 },
  ],
});
