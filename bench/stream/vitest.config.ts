import { defineConfig } from "vitest/config";
import { fileURLToPath } from "node:url";

// Vitest serves only as the TypeScript runner of the stream benchmark; it prints, it does not judge.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL("../..", import.meta.url)),
    include: ["bench/stream/stream.bench.ts"],
    globalSetup: ["tests/support/temp-root.ts"],
    environment: "node",
    testTimeout: 900_000,
    hookTimeout: 600_000,
    reporters: ["dot"],
  },
});
