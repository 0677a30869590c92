import { defineConfig } from "@playwright/test";
import { execFileSync } from "node:child_process";

const chromium = process.env.CHROMIUM ?? execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();

export default defineConfig({
  outputDir: "build/test-results",
  reporter: "list",
  forbidOnly: true,
  workers: 3,
  timeout: 180_000,
  expect: { timeout: 30_000 },
  use: { launchOptions: { executablePath: chromium, args: ["--disable-gpu", "--disable-quic"] } },
  projects: [
    { name: "tests", testDir: "tests", testMatch: "*.test.ts" },
    { name: "soak", testDir: "tests/soak", testMatch: "*.soak.ts", timeout: 3_600_000 },
    { name: "bench", testDir: "bench", testMatch: "*.bench.ts", timeout: 600_000 },
  ],
});
