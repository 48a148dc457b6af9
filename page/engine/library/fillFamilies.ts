/** The fill browser's pages and the fill families, in the order the browser shows them. */
import type { FillFamily, FillPage } from "../render/fillTypes.ts";

/** The pages, in the order of their buttons. */
export const fillPages: FillPage[] = [
  { id: 1, label: "Drummer", hint: "Played on the kit" },
  { id: 2, label: "Producer", hint: "Done to the recording" },
  { id: 3, label: "Drummer II", hint: "Rudiments, cross-rhythm and traditions" },
  { id: 4, label: "Producer II", hint: "Sampler, pitch and edit moves" },
  { id: 5, label: "Legends", hint: "Signature moves of the greats" },
  { id: 7, label: "Dice Roll", hint: "18 at random — click again to re-roll" },
  { id: 6, label: "My Fills", hint: "Described fills you starred — saved on this device" },
];

/** The families in library order; a page shows its own families in this order. */
export const fillFamilies: FillFamily[] = [
  {
    id: "studio-drummer",
    page: 1,
    label: "Studio Drummer",
    hint: "Controlled — rudiments, placed on the grid",
  },
  { id: "space", page: 2, label: "Space", hint: "Arrangement moves — holes, drops, displacement" },
  { id: "studio", page: 2, label: "Studio", hint: "Done to the bar, not played on it" },
  {
    id: "live-drummer",
    page: 1,
    label: "Live Drummer",
    hint: "Same hands, dug in — louder, denser, layered",
  },
  { id: "genre", page: 1, label: "Genre", hint: "Fills that carry an accent" },
  { id: "broken", page: 2, label: "Broken", hint: "Glitch, buffer and tape damage" },
  {
    id: "rudiment",
    page: 3,
    label: "Rudiments",
    hint: "Sticking patterns — the hands are the fill",
  },
  {
    id: "cross",
    page: 3,
    label: "Linear & Cross-Rhythm",
    hint: "Rotating limbs, and grids that argue with the pulse",
  },
  { id: "tradition", page: 3, label: "Traditions", hint: "Fills that come from somewhere" },
  { id: "sampler", page: 4, label: "Sampler", hint: "Pads, chops and note repeat" },
  { id: "pitch", page: 4, label: "Pitch & Speed", hint: "The tape machine as an instrument" },
  { id: "edit", page: 4, label: "Edit", hint: "Gates, rushes and automation moves" },
  { id: "power", page: 5, label: "Power", hint: "Arena moves — toms, triplets and chaos" },
  { id: "pocket", page: 5, label: "Pocket", hint: "Ghost notes, shuffle and drunk swing" },
  {
    id: "finesse",
    page: 5,
    label: "Finesse",
    hint: "Swing, setups and bombs — the session greats",
  },
];
