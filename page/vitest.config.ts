import { defineConfig } from "vitest/config";

// Unit tests: the engine and the app logic, run in node beside their modules.
export default defineConfig({
  test: {
    environment: "node",
    include: ["engine/**/*.test.ts", "app/**/*.test.ts", "tools/**/*.test.ts"],
  },
});
