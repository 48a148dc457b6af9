import { resolve } from "node:path";

/**
 * The built page the browser tests serve: `TAMBERLO_PAGE_DIST` when set (so that several builds
 * can sit side by side), else `dist/` as `vite build` writes it.
 */
export const pageDist = process.env.TAMBERLO_PAGE_DIST ?? resolve(import.meta.dirname, "../dist");
