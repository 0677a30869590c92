// Where attached ink stands now. A shape attached to an element is drawn where the element is, and the host says where
// that is (a placement); the shapes themselves keep where they were drawn until they are bound anew.

import type { Placement } from "./attach";
import { roundGeometry, transformGeometry, translation } from "./geometry";
import type { Attachment, Fields, Shape } from "./types";

/** Where the element of an attachment stands now; nothing keeps its shapes where they were drawn. */
export type PlacementOf = (attachment: Attachment) => Placement | undefined;

/** The shape where its element puts it; nothing while it isn't to be drawn: covered, or an orphan that isn't shown. */
export function placedShape(shape: Shape, placementOf: PlacementOf | undefined, showOrphans: boolean) {
  const placement = shape.attach && placementOf?.(shape.attach);
  if (placement && ((placement.gone && !showOrphans) || placement.covered)) return undefined;
  const [dx, dy] = placement?.offset ?? [0, 0];
  const placed = dx || dy ? ({ ...shape, geometry: transformGeometry(shape, translation(dx, dy)) } as Shape) : shape;
  return placement?.clip ? { ...placed, clip: placement.clip } : placed;
}

/** Whether the shape's element is gone. */
export function isOrphan(shape: Shape, placementOf: PlacementOf | undefined): boolean {
  return shape.attach !== undefined && placementOf?.(shape.attach)?.gone === true;
}

/** The targets that shapes are attached to, each once, sorted. */
export function attachedTargets(shapes: readonly Shape[]): string[] {
  const targets = new Set<string>();
  for (const shape of shapes) if (shape.attach) targets.add(shape.attach.target);
  return [...targets].sort();
}

/** How many attached shapes lost their element, and how many lie under other windows. */
export function attachStatus(
  shapes: readonly Shape[],
  placementOf: PlacementOf | undefined,
): { orphans: number; covered: number } {
  let [orphans, covered] = [0, 0];
  for (const shape of shapes) {
    const placement = shape.attach && placementOf?.(shape.attach);
    if (placement?.gone) orphans++;
    else if (placement?.covered) covered++;
  }
  return { orphans, covered };
}

/** The changes that bind the shapes to another attachment, or to none, each where it is seen now. */
export function rebound(
  shapes: readonly Shape[],
  attachment: Attachment | undefined,
  placementOf: PlacementOf | undefined,
): [string, Fields][] {
  const changes: [string, Fields][] = [];
  for (const shape of shapes) {
    if (shape.attach?.target === attachment?.target) continue;
    const placement = shape.attach && placementOf?.(shape.attach);
    const [dx, dy] = placement?.offset ?? [0, 0];
    const geometry = dx || dy ? roundGeometry(transformGeometry(shape, translation(dx, dy))) : shape.geometry;
    changes.push([shape.id, { geometry, attach: attachment ?? null }]);
  }
  return changes;
}
