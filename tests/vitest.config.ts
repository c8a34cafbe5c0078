import { defineConfig } from "vitest/config";
import { fileURLToPath } from "node:url";
import { releaseDefines } from "../release/viteDefines";

// End-to-end suites drive real processes (service, Chromium, the shell under Xvfb), so they run
// one file at a time with generous limits.
export default defineConfig({
  // The suites import front-end modules (the API client), which read the release constants.
  define: releaseDefines(),
  test: {
    root: fileURLToPath(new URL(".", import.meta.url)),
    include: ["browser/**/*.e2e.ts", "desktop/**/*.e2e.ts", "service/**/*.e2e.ts", "package/**/*.e2e.ts", "**/*.test.ts"],
    environment: "node",
    globalSetup: ["support/temp-root.ts", "support/postgres-setup.ts"],
    fileParallelism: false,
    testTimeout: 120_000,
    hookTimeout: 120_000,
  },
});
