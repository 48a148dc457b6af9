/**
 * The library stage takes nothing and gives fill specs: the 90 built-in fills in library order,
 * family by family as `fillFamilies` lists them, described fills and the stored lists.
 */
import type { FillSpec } from "../render/fillTypes.ts";
import { drummerFills } from "./drummerFills.ts";
import { fillFamilies } from "./fillFamilies.ts";
import { legendsFills } from "./legendsFills.ts";
import { producerFills } from "./producerFills.ts";

const allFills = [...drummerFills, ...producerFills, ...legendsFills];

export const builtInFills: FillSpec[] = fillFamilies.flatMap((family) =>
  allFills.filter((fill) => fill.family === family.id),
);

/** The fill selected when the page opens. */
export const DEFAULT_FILL_ID = "paradiddle";

/** The first fill of the library, which names an export when no fill matches the selection. */
export const FALLBACK_FILL_ID = "linear";

/** The built-in fill with this id, or undefined. */
export function findBuiltInFill(id: string): FillSpec | undefined {
  return builtInFills.find((fill) => fill.id === id);
}
