/**
 * Genre and era words: each names a few typical fills of its style ("takes"). A take only fills
 * in what the description's own words leave open; which take is used follows from the text's
 * seed, so "again" can land on another. `FALLBACK_TAKES` serve a text that names no genre.
 */
import type { IntentEffect } from "./fillIntent.ts";

export interface GenreEntry {
  phrases: readonly string[];
  /** Alternatives, one of which is used. */
  takes: readonly IntentEffect[];
}

export const GENRES: readonly GenreEntry[] = [
  {
    phrases: ["rock", "classic rock", "arena rock", "stadium rock", "grunge"],
    takes: [
      { beats: 2, grid: 4, parts: ["snare", "toms"], direction: "down", endings: ["crash"] },
      { beats: 1, grid: 3, parts: ["toms"], direction: "down", endings: ["crash"] },
      {
        beats: 4,
        grid: 4,
        parts: ["snare", "toms"],
        direction: "down",
        dynamics: "building",
        endings: ["crash"],
      },
    ],
  },
  {
    phrases: ["funk", "funky", "fatback"],
    takes: [
      {
        beats: 1,
        grid: 4,
        parts: ["snare", "kick"],
        ghost: true,
        accents: "offbeats",
        density: "busy",
      },
      {
        beats: 2,
        grid: 4,
        parts: ["snare", "toms"],
        ghost: true,
        accents: "offbeats",
        timing: "pushed",
      },
    ],
  },
  {
    phrases: ["soul", "motown", "rnb", "r and b", "neo soul"],
    takes: [
      { beats: 2, grid: 3, parts: ["snare", "toms"], timing: "lazy", density: "sparse" },
      { beats: 1, grid: 2, parts: ["snare"], timing: "lazy", flams: true },
      {
        beats: 2,
        grid: 4,
        parts: ["snare", "kick"],
        timing: "lazy",
        ghost: true,
        accents: "beats",
      },
    ],
  },
  {
    phrases: ["gospel", "church", "chops"],
    takes: [
      {
        beats: 2,
        grid: 6,
        parts: ["snare", "toms", "kick"],
        density: "busy",
        direction: "down",
        endings: ["crash"],
      },
      {
        beats: 4,
        grid: 8,
        parts: ["snare", "toms"],
        dynamics: "building",
        density: "busy",
        endings: ["crash"],
      },
    ],
  },
  {
    phrases: ["jazz", "jazzy", "bebop", "swing era", "big band", "brushes"],
    takes: [
      {
        beats: 2,
        grid: 3,
        parts: ["snare", "kick"],
        swing: true,
        accents: "offbeats",
        density: "sparse",
      },
      {
        beats: 4,
        grid: 3,
        parts: ["snare", "toms", "ride"],
        swing: true,
        ghost: true,
        accents: "offbeats",
      },
    ],
  },
  {
    phrases: ["hip hop", "hiphop", "boom bap", "boombap", "lofi", "lo fi"],
    takes: [
      { beats: 1, grid: 4, parts: ["kick", "snare"], timing: "lazy", density: "sparse" },
      { beats: 2, grid: 4, parts: ["snare"], timing: "lazy", moves: ["chop"] },
    ],
  },
  {
    phrases: ["trap", "drill"],
    takes: [
      { beats: 1, grid: 8, parts: ["hats"], roll: true, moves: ["pitchup"] },
      { beats: 2, grid: 6, parts: ["hats", "snare"], moves: ["stutter"] },
      { beats: 1, grid: 4, parts: ["kick"], moves: ["pitchdown"], density: "sparse" },
    ],
  },
  {
    phrases: [
      "drum and bass",
      "drumandbass",
      "dnb",
      "d and b",
      "jungle",
      "breakbeat",
      "breaks",
      "amen",
    ],
    takes: [
      { beats: 2, grid: 4, parts: ["snare", "kick"], density: "busy", moves: ["chop"] },
      { beats: 1, grid: 8, parts: ["snare"], moves: ["stutter"], timing: "pushed" },
    ],
  },
  {
    phrases: ["house", "techno", "edm", "dance", "four on the floor", "disco", "trance"],
    takes: [
      { beats: 4, grid: 4, parts: ["clap"], roll: true, dynamics: "building", moves: ["pitchup"] },
      { beats: 2, grid: 4, parts: ["snare"], roll: true, dynamics: "building" },
      { beats: 1, grid: 4, parts: ["clap", "hats"], moves: ["gated"] },
    ],
  },
  {
    phrases: ["reggae", "dub", "one drop", "ska", "rocksteady", "dancehall"],
    takes: [
      { beats: 2, grid: 3, parts: ["rim", "toms"], timing: "lazy", density: "sparse" },
      { beats: 1, grid: 3, parts: ["snare"], flams: true, timing: "lazy" },
    ],
  },
  {
    phrases: [
      "latin",
      "samba",
      "salsa",
      "bossa",
      "bossa nova",
      "cascara",
      "afro cuban",
      "afrobeat",
      "songo",
    ],
    takes: [
      { beats: 2, grid: 4, parts: ["toms", "bell"], accents: "offbeats", density: "busy" },
      { beats: 4, grid: 4, parts: ["rim", "toms"], accents: "offbeats" },
    ],
  },
  {
    phrases: ["metal", "thrash", "death metal", "djent", "hardcore", "blast beat"],
    takes: [
      {
        beats: 2,
        grid: 6,
        parts: ["toms", "kick"],
        direction: "down",
        density: "busy",
        endings: ["crash"],
      },
      {
        beats: 1,
        grid: 8,
        parts: ["snare", "toms"],
        roll: true,
        direction: "down",
        endings: ["crash"],
      },
    ],
  },
  {
    phrases: ["punk", "pop punk", "garage"],
    takes: [
      {
        beats: 1,
        grid: 2,
        parts: ["snare", "toms"],
        timing: "pushed",
        density: "busy",
        endings: ["crash"],
      },
      { beats: 2, grid: 4, parts: ["snare"], roll: true, timing: "pushed", endings: ["crash"] },
    ],
  },
  {
    phrases: ["60s"],
    takes: [
      { beats: 2, grid: 3, parts: ["snare", "toms"], direction: "down", density: "sparse" },
      { beats: 1, grid: 2, parts: ["snare", "toms"], flams: true },
    ],
  },
  {
    phrases: ["70s"],
    takes: [
      { beats: 2, grid: 4, parts: ["toms", "snare"], direction: "down", timing: "lazy" },
      { beats: 1, grid: 4, parts: ["snare", "kick"], ghost: true, accents: "offbeats" },
    ],
  },
  {
    phrases: ["80s"],
    takes: [
      {
        beats: 2,
        grid: 4,
        parts: ["toms"],
        direction: "down",
        moves: ["gated"],
        endings: ["crash"],
      },
      { beats: 4, grid: 4, parts: ["toms", "snare"], direction: "down", endings: ["crash"] },
    ],
  },
  {
    phrases: ["90s"],
    takes: [
      { beats: 2, grid: 4, parts: ["snare", "kick"], moves: ["chop"], timing: "lazy" },
      { beats: 1, grid: 4, parts: ["snare"], moves: ["stutter"] },
    ],
  },
];

/** Takes for a text that names no genre: plain kit fills. */
export const FALLBACK_TAKES: readonly IntentEffect[] = [
  { beats: 2, grid: 4, parts: ["snare", "toms"], direction: "down" },
  { beats: 1, grid: 4, parts: ["snare", "toms"], direction: "down" },
  { beats: 2, grid: 3, parts: ["snare", "toms"], direction: "down" },
  { beats: 2, grid: 4, parts: ["snare", "kick"], accents: "beats" },
];
