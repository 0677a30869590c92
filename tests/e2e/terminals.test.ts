import { Device, pair } from "./support/device";
import { expect, test } from "./support/fixtures";
import { until } from "./support/wait";

test("the operator sees a shell's colours, keeps it when its client leaves, joins it and closes it", async ({
  desktop,
  host,
  operator,
}) => {
  await operator.click("Terminals");
  await operator.click("Allow terminals");
  await operator.invoke("set_global_permission", { kind: "device", resource: "terminal", setting: "allow" });
  const { code } = await operator.invoke<{ code: string }>("create_pairing_code");
  const device = await Device.connect(host, await pair(host, code, "Tablet"));
  await operator.click("Allow");
  await device.receive({ type: "auth-result", status: "admitted" });

  device.send({ type: "terminal-open", tabId: "tab", cols: 80, rows: 24 });
  await device.receive({ type: "terminal-output" });
  const command = String.raw`printf '\033[38;5;196m<b>%s</b>\033[m\n' alarm; cat`;
  device.send({ type: "terminal-data", tabId: "tab", data: btoa(`${command}\n`) });
  const colourOf = (text: string) =>
    [...document.querySelectorAll<HTMLElement>(".tail span")].find((run) => run.innerText === text)?.style.color;
  await expect.poll(() => operator.page.evaluate(colourOf, "<b>alarm</b>")).toBe("rgb(255, 0, 0)");
  await expect.poll(() => operator.text(".row-title")).toContain("cat");

  device.close();
  await operator.click("Keep");
  await expect.poll(() => operator.text()).toContain("Kept running");

  await expect(operator.invoke("set_terminal_join_app", { path: "/bin/sh" })).rejects.toThrow("not installed");
  await expect(operator.invoke("open_terminal_session", { session: "velnor" })).rejects.toThrow("no longer running");
  await operator.click("Join");
  const clients = async () => (await desktop.run("tmux", "list-clients")).split("\n").length;
  await until("a terminal window to attach", async () => (await clients()) === 2);

  await operator.click("Close");
  await expect.poll(() => operator.text()).toContain("No terminals");
});
