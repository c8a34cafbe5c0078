import { defineConfig } from "vitest/config";
import { fileURLToPath } from "node:url";
import { releaseDefines } from "../../release/viteDefines";

// Vitest serves only as the TypeScript runner of the stream benchmark; it prints, it does not judge.
export default defineConfig({
  // The bench imports front-end or test modules, which read the release constants.
  define: releaseDefines(),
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
