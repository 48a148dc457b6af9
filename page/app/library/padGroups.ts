/**
 * What the pad area shows for a page: groups of pads under a heading and a hint, from top to
 * bottom: this session's described fills (on every page but My Fills), the saved described
 * fills (on My Fills), then the page's own groups; or, on an empty My Fills, nothing.
 * Also where the selected fill lives, for the Library column's dots and counts.
 */
import { builtInFills, findBuiltInFill } from "../../engine/library/builtInFills.ts";
import { fillFamilies, fillPages } from "../../engine/library/fillFamilies.ts";
import type { DescribedFill, FillPageId, FillSpec } from "../../engine/render/fillTypes.ts";
import { DICE_GROUPS, type DiceRoll } from "./diceRoll.ts";
import { DICE_ROLL_PAGE, MY_FILLS_PAGE } from "../store/libraryState.ts";

/** A pad: a built-in fill, or a described one (which carries its spec). */
export type PadEntry =
  | { readonly kind: "builtIn"; readonly fill: FillSpec }
  | { readonly kind: "described"; readonly fill: DescribedFill };

export interface PadGroup {
  readonly key: string;
  readonly heading: string;
  readonly hint: string;
  readonly pads: readonly PadEntry[];
}

export interface BrowserLists {
  readonly session: readonly DescribedFill[];
  readonly saved: readonly DescribedFill[];
  readonly starred: readonly string[];
  readonly dice: DiceRoll | null;
}

export const SESSION_HINT = "This session — star the keepers";
export const SAVED_HINT = "Starred describe-a-fill results — saved on this device";
export const ROSTER_HEADING = "From the roster";
export const ROSTER_HINT = "Built-in fills you starred";
/** Pads on every page but My Fills. */
export const PAGE_COUNT = 18;

// One entry per fill for the page's lifetime, so that a pad's props stay the same objects from
// one render of the pad area to the next and unchanged pads are not drawn again.
const entries = new WeakMap<FillSpec | DescribedFill, PadEntry>();

function builtIn(fill: FillSpec): PadEntry {
  let entry = entries.get(fill);
  if (!entry) entries.set(fill, (entry = { kind: "builtIn", fill }));
  return entry;
}

function described(fill: DescribedFill): PadEntry {
  let entry = entries.get(fill);
  if (!entry) entries.set(fill, (entry = { kind: "described", fill }));
  return entry;
}

function builtInPads(ids: readonly string[]): PadEntry[] {
  return ids.flatMap((id) => {
    const fill = findBuiltInFill(id);
    return fill ? [builtIn(fill)] : [];
  });
}

/** The page's groups, top to bottom; empty for a My Fills with nothing saved or starred. */
export function padGroups(page: FillPageId, lists: BrowserLists): PadGroup[] {
  const groups: PadGroup[] = [];
  if (page !== MY_FILLS_PAGE && lists.session.length > 0)
    groups.push({
      key: "session",
      heading: "Described",
      hint: SESSION_HINT,
      pads: lists.session.map(described),
    });
  if (page === MY_FILLS_PAGE) {
    if (lists.saved.length > 0)
      groups.push({
        key: "saved",
        heading: "Described",
        hint: SAVED_HINT,
        pads: lists.saved.map(described),
      });
    const starred = builtInPads(lists.starred);
    if (starred.length > 0)
      groups.push({ key: "roster", heading: ROSTER_HEADING, hint: ROSTER_HINT, pads: starred });
    return groups;
  }
  if (page === DICE_ROLL_PAGE) {
    const roll = lists.dice;
    if (roll)
      DICE_GROUPS.forEach((group, g) =>
        groups.push({
          key: `dice-${group.key}`,
          heading: group.heading,
          hint: group.hint,
          pads: builtInPads(roll[g] ?? []),
        }),
      );
    return groups;
  }
  for (const family of fillFamilies.filter((entry) => entry.page === page)) {
    groups.push({
      key: family.id,
      heading: family.label,
      hint: family.hint,
      pads: builtInFills.filter((fill) => fill.family === family.id).map(builtIn),
    });
  }
  return groups;
}

const NO_LISTS: BrowserLists = { session: [], saved: [], starred: [], dice: null };

/** Every built-in fill once, in the order its pad is shown: page by page, group by group. */
export function builtInPadOrder(): FillSpec[] {
  return fillPages
    .filter((page) => page.id !== MY_FILLS_PAGE && page.id !== DICE_ROLL_PAGE)
    .flatMap((page) => padGroups(page.id, NO_LISTS))
    .flatMap((group) => group.pads.flatMap((pad) => (pad.kind === "builtIn" ? [pad.fill] : [])));
}

/** The number beside a page row: 18, or on My Fills the saved plus the starred. */
export function pageCount(
  page: FillPageId,
  lists: Pick<BrowserLists, "saved" | "starred">,
): number {
  return page === MY_FILLS_PAGE ? lists.saved.length + lists.starred.length : PAGE_COUNT;
}

/**
 * Whether the selected fill lives on a page: on My Fills when it is saved or starred; on its
 * family's page when it is built in. A described fill lives on no other page, and the dealt
 * Dice Roll is no fill's home.
 */
export function selectedLivesOn(
  page: FillPageId,
  selectedId: string,
  lists: Pick<BrowserLists, "saved" | "starred">,
): boolean {
  if (page === MY_FILLS_PAGE)
    return lists.saved.some((fill) => fill.id === selectedId) || lists.starred.includes(selectedId);
  const fill = findBuiltInFill(selectedId);
  if (!fill) return false;
  return fillFamilies.some((family) => family.id === fill.family && family.page === page);
}
