// What the editor can lay over its picture on request: the areas and elements offered as crops, and the lines of text
// read in it.

import { useState } from "preact/hooks";
import { type Rect, type Region, type TextLine, normalised, writeClipboard } from "./edit";

/** The offered regions; a click crops to one. */
export function RegionBoxes({ regions, onCrop }: { regions: Region[]; onCrop: (crop: Rect | null) => void }) {
  return (
    <>
      {regions.map((region) => (
        <button
          key={region.id}
          class={`editor-region ${region.kind}`}
          title={[region.app, region.title, region.role].filter(Boolean).join(" · ")}
          style={{
            left: `${region.x * 100}%`,
            top: `${region.y * 100}%`,
            width: `${region.width * 100}%`,
            height: `${region.height * 100}%`,
          }}
          onPointerDown={(event) => event.stopPropagation()}
          onClick={() => onCrop(normalised(region))}
        >
          <span>{region.kind === "original" ? "Original" : region.role || region.title || region.app}</span>
        </button>
      ))}
    </>
  );
}

/** The lines of text read in the picture; a click copies one. */
export function TextBoxes({ lines, width, height }: { lines: TextLine[]; width: number; height: number }) {
  const [copied, setCopied] = useState<string | null>(null);
  return (
    <>
      {lines.map((line) => (
        <button
          key={line.id}
          class={`editor-text-line ${copied === line.id ? "copied" : ""}`}
          title={`Copy “${line.text}”`}
          style={{
            left: `${(line.bbox[0] / width) * 100}%`,
            top: `${(line.bbox[1] / height) * 100}%`,
            width: `${(line.bbox[2] / width) * 100}%`,
            height: `${(line.bbox[3] / height) * 100}%`,
          }}
          onPointerDown={(event) => event.stopPropagation()}
          onClick={() => void writeClipboard({ text: line.text }).then(() => setCopied(line.id))}
        />
      ))}
    </>
  );
}
