// Builds the shell's two bridge scripts with the front end: each one classic script (the shell
// injects them as user scripts, which cannot import), written to dist/shell-bridge/ where the
// shell's asset table picks them up with the rest of the bundle.

import { fileURLToPath } from "node:url";
import { build, type Plugin } from "vite";

/** The global each script defines; the shell wraps the script in a function and calls its `start`. */
export const SCRIPT_GLOBAL = "mirelleShellBridge";

const SCRIPTS = [
  { entry: fileURLToPath(new URL("./page.ts", import.meta.url)), file: "page.js" },
  { entry: fileURLToPath(new URL("./relayWorld.ts", import.meta.url)), file: "relay.js" },
];

export function shellBridgeScripts(outDir: string): Plugin {
  return {
    name: "mirelle-shell-bridge",
    apply: "build",
    async closeBundle() {
      for (const script of SCRIPTS) {
        await build({
          configFile: false,
          logLevel: "warn",
          publicDir: false,
          build: {
            outDir,
            emptyOutDir: false,
            copyPublicDir: false,
            minify: true,
            lib: { entry: script.entry, formats: ["iife"], name: SCRIPT_GLOBAL, fileName: () => script.file },
          },
        });
      }
    },
  };
}
