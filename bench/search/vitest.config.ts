import { defineConfig } from "vitest/config";
import { fileURLToPath } from "node:url";
import { releaseDefines } from "../../release/viteDefines";

// Vitest serves only as the TypeScript runner of this benchmark; it prints, it does not judge.
export default defineConfig({
  define: releaseDefines(),
  test: {
    root: fileURLToPath(new URL("../..", import.meta.url)),
    include: ["bench/search/pinyin.bench.ts"],
    globalSetup: ["tests/support/temp-root.ts"],
    environment: "node",
    testTimeout: 600_000,
    reporters: ["dot"],
  },
});
