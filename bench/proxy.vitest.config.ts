import { defineConfig } from "vitest/config";
import { fileURLToPath } from "node:url";

// Vitest serves only as the TypeScript runner of the proxy benchmark; it prints, it does not judge.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL("..", import.meta.url)),
    include: ["bench/proxy.bench.ts"],
    globalSetup: ["tests/support/temp-root.ts"],
    environment: "node",
    testTimeout: 900_000,
    hookTimeout: 900_000,
    reporters: ["dot"],
  },
});
