// Fails when a library includes what it may not: a layer that is not below its own, a library that it doesn't link,
// or a third-party header that belongs in another folder.
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { basename } from "node:path";

const confined = [
  { headers: /^(X11|xcb|gtk|gdk|webkit2|jsc|gio|libevdev|libayatana-appindicator)\//, to: "src/platform/linux/" },
  { headers: /^boost\/beast/, to: "src/net/" },
  { headers: /^sqlite3\.h/, to: "src/store/" },
  { headers: /^(simdjson\.h|spdlog\/)/, to: "src/base/" },
];

const read = (file) => readFileSync(file, "utf8").replace(/^\s*#(?!include).*$/gm, "");

const libraries = new Map(
  read("src/layers.txt")
    .trim()
    .split("\n")
    .flatMap((line, row) => line.split(" ").map((folder) => [basename(folder), { folder, row }]))
    .filter(([, { folder }]) => existsSync(`${folder}/CMakeLists.txt`)),
);

function* sourcesBelow(folder) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    if (entry.isDirectory()) yield* sourcesBelow(`${folder}/${entry.name}`);
    else if (/\.[ch]pp$/.test(entry.name)) yield `${folder}/${entry.name}`;
  }
}

function* faultsOf(name, { folder, row }) {
  const declaration = read(`${folder}/CMakeLists.txt`).match(/velnor_library\(([^)]*)\)/);
  const linked = declaration?.[1].split(/\s+/) ?? [];
  for (const file of sourcesBelow(folder)) {
    for (const [, quote, header] of read(file).matchAll(/^#include ([<"])(.*)[>"]/gm)) {
      const home = confined.find(({ headers }) => headers.test(header))?.to;
      if (home && !file.startsWith(home)) yield `${file}: ${header} belongs in ${home}`;
      // Only the application chooses an implementation, from the headers at the top of its folder.
      const mayChoose = name === "platform" || (name === "app" && header.split("/").length === 3);
      if (header.startsWith("platform/linux/") && !mayChoose) yield `${file}: ${header} is private`;

      const used = header.split("/")[0];
      if (quote === "<" || used === name) continue;
      if (!libraries.has(used)) yield `${file}: ${header} is in no library`;
      else if (libraries.get(used).row >= row) yield `${file}: ${used} is not below ${name}`;
      else if (!linked.includes(used)) yield `${file}: ${name} does not link ${used}`;
    }
  }
}

const faults = [...libraries].flatMap(([name, library]) => [...faultsOf(name, library)]);
for (const entry of readdirSync("src", { withFileTypes: true })) {
  if (entry.isDirectory() && !libraries.has(entry.name)) faults.push(`src/${entry.name} is not in src/layers.txt`);
}
for (const fault of faults) console.error(fault);
process.exitCode = faults.length > 0 ? 1 : 0;
