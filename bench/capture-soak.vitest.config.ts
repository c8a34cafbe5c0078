import { defineConfig } from "vitest/config";
import { fileURLToPath } from "node:url";
import { releaseDefines } from "../release/viteDefines";

// Vitest serves only as the TypeScript runner of the soak benchmark and its probe; they print, they do not judge.
export default defineConfig({
  // The bench imports front-end or test modules, which read the release constants.
  define: releaseDefines(),
  test: {
    root: fileURLToPath(new URL("..", import.meta.url)),
    include: ["bench/capture-soak.bench.ts", "bench/soak-parts.bench.ts", "bench/capture-parts.bench.ts"],
    globalSetup: ["tests/support/temp-root.ts"],
    environment: "node",
    testTimeout: 3_600_000,
    hookTimeout: 600_000,
    reporters: ["dot"],
  },
});
