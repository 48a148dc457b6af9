/// <reference types="vite/client" />
/**
 * The tour's outside links, opened in the system browser. Build-time settings
 * (VITE_TAMBERLO_MANUAL_URL, VITE_TAMBERLO_FEEDBACK_URL) with placeholder defaults.
 */

const env = import.meta.env ?? {};

/** The product's manual page. */
export const MANUAL_URL: string =
  env.VITE_TAMBERLO_MANUAL_URL || "https://korvex.example/plugins/tamberlo/manual";

/** Where users send questions and comments to the maker. */
export const FEEDBACK_URL: string =
  env.VITE_TAMBERLO_FEEDBACK_URL || "https://korvex.example/feedback?product=tamberlo";
