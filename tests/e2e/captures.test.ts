import { expect, test } from "./support/fixtures";

interface Naming {
  describes: boolean;
  template: string;
  variables: { name: string }[];
}

test("the operator picks a naming template, sees what it makes and turns reading on", async ({ operator }) => {
  const naming = () => operator.invoke<Naming>("get_capture_naming");
  await operator.click("Captures");
  await expect.poll(() => operator.text(".naming-preview")).toBe("Velnor — Captures");
  await expect.poll(() => operator.text()).toContain("On-device descriptions\nNo model here");

  await operator.click("Date and time");
  await expect.poll(async () => (await naming()).template).toBe("{kind} {date} at {time}");
  await expect.poll(() => operator.text(".naming-preview")).toMatch(/^Screenshot \d{4}-\d\d-\d\d at \d\d-\d\d-\d\d$/);

  await operator.fill('[aria-label="Title template"]', "{headline} ({shortid})");
  await expect.poll(async () => (await naming()).template).toBe("{headline} ({shortid})");
  await expect.poll(() => operator.text(".naming-preview")).toBe("(skarun)");

  await operator.click("Read captures on this computer");
  await expect.poll(async () => (await naming()).describes).toBe(true);
  await expect.poll(() => operator.text(".naming-preview")).toBe("Velnor capture settings (skarun)");
  await expect.poll(() => operator.text(".naming-tokens")).toContain("{summary}");
});
