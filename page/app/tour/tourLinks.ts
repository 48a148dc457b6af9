/**
 * The tour's outside links, opened in the system browser: the maker's manual and feedback pages
 * (`makerAddresses.ts`), null while not configured.
 */
export { FEEDBACK_URL, MANUAL_URL } from "../shell/makerAddresses.ts";
