import { defineConfig } from "vitest/config";
import { fileURLToPath } from "node:url";

// Vitest serves only as the TypeScript runner of the keep-up benchmark; it prints, it does not judge.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL("../..", import.meta.url)),
    include: ["bench/keep-up/keep-up.bench.ts"],
    globalSetup: ["tests/support/temp-root.ts"],
    environment: "node",
    testTimeout: 600_000,
    hookTimeout: 300_000,
    reporters: ["dot"],
  },
});
