import { expect, test } from "@playwright/test";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { ROOT } from "./support/desktop";

const MARKER = ".velnor-installation";

function install(prefix: string): string[] {
  execFileSync("cmake", ["--install", `${ROOT}build/release`, "--prefix", prefix]);
  return readdirSync(prefix);
}

test("only a folder that Velnor has to itself is marked as one that an update may replace", () => {
  const folder = mkdtempSync(`${tmpdir()}/velnor-install-`);
  try {
    expect(install(`${folder}/own`)).toEqual(expect.arrayContaining([MARKER, "Velnor", "client-dist"]));
    expect(install(folder)).not.toContain(MARKER);
  } finally {
    rmSync(folder, { recursive: true });
  }
});
