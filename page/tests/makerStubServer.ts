/**
 * The maker's API stub as a process of its own, for the tests that drive the real program: it
 * listens on 127.0.0.1 (any free port), serves the cover art itself, prints "listening <address>"
 * and then one line "request <path>" per request, and stops on SIGTERM or SIGINT.
 *
 * Run with: npx tsx tests/makerStubServer.ts
 */
import { startMakerStub } from "./makerStub.ts";

const stub = await startMakerStub({ servesArt: true });
console.log(`listening ${stub.url}`);
let reported = 0;
const timer = setInterval(() => {
  while (reported < stub.requests.length) console.log(`request ${stub.requests[reported++]}`);
}, 50);
const stop = () => {
  clearInterval(timer);
  void stub.close().then(() => process.exit(0));
};
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
