/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";
import { serifSubsets } from "./theme/serifSubsetsPlugin";
import { installableApp } from "./pwa/appPlugin";
import { releaseDefines } from "../release/viteDefines";
import { shellBridgeScripts } from "./shell-bridge/buildPlugin";

const root = fileURLToPath(new URL(".", import.meta.url));

export default defineConfig({
  root,
  base: "/",
  plugins: [
    react(),
    serifSubsets(root),
    installableApp({
      iconsDir: fileURLToPath(new URL("../icons", import.meta.url)),
      workerSource: fileURLToPath(new URL("./pwa/sw.ts", import.meta.url)),
    }),
    shellBridgeScripts(fileURLToPath(new URL("./dist/shell-bridge", import.meta.url))),
  ],
  define: releaseDefines(),
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // One document for both windows; its entry (page.ts) loads the Main page's code or the
    // Capture page's, by the address.
  },
  server: { port: 5173, strictPort: true },
  test: {
    root,
    environment: "jsdom",
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["dist/**", "node_modules/**"],
    // Component tests render real React trees in jsdom; on a busy two-core machine a few take
    // longer than vitest's 5 s default without anything being wrong.
    testTimeout: 30_000,
    setupFiles: ["testSetup.ts"],
  },
});
