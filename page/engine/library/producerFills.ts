/** Fills done to the recording: the Producer and Producer II pages, family by family in library order. */
import type { FillSpec } from "../render/fillTypes.ts";
import { brokenFills } from "./producer/broken.ts";
import { editFills } from "./producer/edit.ts";
import { pitchFills } from "./producer/pitch.ts";
import { samplerFills } from "./producer/sampler.ts";
import { spaceFills } from "./producer/space.ts";
import { studioFills } from "./producer/studio.ts";

export const producerFills: FillSpec[] = [
  ...spaceFills,
  ...studioFills,
  ...brokenFills,
  ...samplerFills,
  ...pitchFills,
  ...editFills,
];
