/** Fills played on the kit: the Drummer and Drummer II pages, family by family in library order. */
import type { FillSpec } from "../render/fillTypes.ts";
import { crossFills } from "./drummer/cross.ts";
import { genreFills } from "./drummer/genre.ts";
import { liveDrummerFills } from "./drummer/liveDrummer.ts";
import { rudimentFills } from "./drummer/rudiment.ts";
import { studioDrummerFills } from "./drummer/studioDrummer.ts";
import { traditionFills } from "./drummer/tradition.ts";

export const drummerFills: FillSpec[] = [
  ...studioDrummerFills,
  ...liveDrummerFills,
  ...genreFills,
  ...rudimentFills,
  ...crossFills,
  ...traditionFills,
];
