/** Signature moves built around the loop's backbeat: the Legends page, family by family. */
import type { FillSpec } from "../render/fillTypes.ts";
import { finesseFills } from "./legends/finesse.ts";
import { pocketFills } from "./legends/pocket.ts";
import { powerFills } from "./legends/power.ts";

export const legendsFills: FillSpec[] = [...powerFills, ...pocketFills, ...finesseFills];
