// Build side of the installable browser version: emits the web app manifest with its icons and the
// service worker, and writes into the worker the list of this build's files and a version drawn
// from their contents, so that a worker only ever serves the files of the build it came with.
import { readFileSync } from "node:fs";
import path from "node:path";
import type { Plugin } from "vite";
import { buildFacts, stampShell, WORKER_FILE, type BuildFile } from "./buildFacts";
import { appManifest, type ManifestIcon } from "./manifest";

export const MANIFEST_FILE = "manifest.webmanifest";
const FACTS_TOKEN = "__MIRELLE_BUILD_FACTS__";

const ICONS = [
  { from: "hicolor/256x256/apps/com.mirelle.app.png", to: "icons/mirelle-256.png", sizes: "256x256", type: "image/png" },
  { from: "hicolor/512x512/apps/com.mirelle.app.png", to: "icons/mirelle-512.png", sizes: "512x512", type: "image/png" },
  { from: "hicolor/scalable/apps/com.mirelle.app.svg", to: "icons/mirelle.svg", sizes: "any", type: "image/svg+xml" },
];

export function installableApp(opts: { iconsDir: string; workerSource: string; shellPage?: string }): Plugin {
  const shellPage = opts.shellPage ?? "index.html";
  return {
    name: "mirelle:installable-app",
    apply: "build",
    enforce: "post",
    buildStart() {
      this.emitFile({ type: "chunk", id: opts.workerSource, fileName: WORKER_FILE });
      const icons: ManifestIcon[] = [];
      for (const icon of ICONS) {
        this.emitFile({ type: "asset", fileName: icon.to, source: readFileSync(path.join(opts.iconsDir, icon.from)) });
        icons.push({ src: "/" + icon.to, sizes: icon.sizes, type: icon.type, purpose: "any" });
      }
      this.emitFile({ type: "asset", fileName: MANIFEST_FILE, source: JSON.stringify(appManifest(icons), null, 2) + "\n" });
    },
    transformIndexHtml: {
      order: "post",
      handler(_html, ctx) {
        if (path.basename(ctx.filename) !== shellPage) return [];
        return [
          { tag: "link", attrs: { rel: "manifest", href: "/" + MANIFEST_FILE }, injectTo: "head" },
          { tag: "meta", attrs: { name: "theme-color", content: appManifest([]).theme_color }, injectTo: "head" },
          { tag: "link", attrs: { rel: "apple-touch-icon", href: "/" + ICONS[0].to }, injectTo: "head" },
        ];
      },
    },
    generateBundle(_options, bundle) {
      const files: BuildFile[] = [];
      for (const out of Object.values(bundle)) {
        if (out.fileName === WORKER_FILE) continue;
        files.push({ fileName: out.fileName, content: out.type === "chunk" ? out.code : out.source });
      }
      const facts = buildFacts(files);
      const shell = bundle[shellPage];
      if (!shell || shell.type !== "asset") this.error(`no page shell ${shellPage} in the build`);
      shell.source = stampShell(String(shell.source), facts.version);
      const worker = bundle[WORKER_FILE];
      if (!worker || worker.type !== "chunk") this.error("the service worker was not built");
      if (worker.imports.length) this.error("the service worker must not share code with the pages");
      if (!worker.code.includes(FACTS_TOKEN)) this.error("the service worker does not read its build facts");
      worker.code = worker.code.split(FACTS_TOKEN).join(JSON.stringify(facts));
    },
  };
}
