import { defineConfig } from "vitest/config";
import { fileURLToPath } from "node:url";
import { releaseDefines } from "../../release/viteDefines";

// Vitest serves only as the TypeScript runner of the keep-up benchmark; it prints, it does not judge.
export default defineConfig({
  // The bench imports front-end or test modules, which read the release constants.
  define: releaseDefines(),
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
