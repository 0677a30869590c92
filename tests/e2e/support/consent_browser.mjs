// Stands in for the agent's browser on the host's consent page: it loads the page, submits its form as the page's
// script does, and follows the answer back to the agent. Run as a program, it takes the page's address.
import { pathToFileURL } from "node:url";

/** Gives where the host sent the browser back to, once the operator has answered. */
export async function consent(address) {
  const page = await fetch(address);
  const html = await page.text();
  const token = /name="consent" value="([^"]+)"/.exec(html)?.[1];
  if (!token) throw new Error(`no consent form (${page.status}): ${html}`);
  const answer = await fetch(new URL("/authorize", address), {
    method: "POST",
    headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body: new URLSearchParams({ consent: token }),
    redirect: "manual",
  });
  const back = answer.headers.get("location");
  if (!back) throw new Error(`no redirect (${answer.status})`);
  return back;
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  const back = await consent(process.argv[2]);
  await fetch(back);
}
