import { defineConfig } from "vitest/config";

// Unit tests: the engine and the app logic, run in node beside their modules.
export default defineConfig({
  test: {
    environment: "node",
    include: ["engine/**/*.test.ts", "app/**/*.test.ts", "tools/**/*.test.ts"],
    // Several suites render whole libraries or megabytes of audio; on two shared cores a busy
    // machine can take several times the default 5 s.
    testTimeout: 30_000,
  },
});
