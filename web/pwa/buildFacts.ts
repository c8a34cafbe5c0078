// What one build tells its service worker: a version that changes with any of its files, the files
// it fetches at install (the page shell and its code) and the files it keeps once a page asks for
// them (the serif subsets: hundreds of files, of which a page needs a few).
import { createHash } from "node:crypto";
import { BUILD_META, WORKER_FILE, type BuildFacts } from "./buildNames";

export { WORKER_FILE };

export interface BuildFile {
  /** Path under the site root, without the leading "/". */
  fileName: string;
  content: string | Uint8Array;
}


const kept = (fileName: string) => /\.(woff2?|ttf|otf)$/i.test(fileName);

export function buildVersion(files: BuildFile[]): string {
  const hash = createHash("sha256");
  for (const f of [...files].sort((a, b) => (a.fileName < b.fileName ? -1 : a.fileName > b.fileName ? 1 : 0))) {
    hash.update(f.fileName);
    hash.update("\0");
    hash.update(f.content);
    hash.update("\0");
  }
  return hash.digest("hex").slice(0, 16);
}

export function buildFacts(files: BuildFile[]): BuildFacts {
  const served = files.filter((f) => f.fileName !== WORKER_FILE && !f.fileName.endsWith(".map"));
  const paths = served.map((f) => "/" + f.fileName).sort();
  return {
    version: buildVersion(served),
    precache: paths.filter((p) => !kept(p)),
    onDemand: paths.filter(kept),
  };
}

/** The page shell names its build, so a worker can tell it fetched the shell of its own build. */
export function stampShell(html: string, version: string): string {
  const meta = `<meta name="${BUILD_META}" content="${version}" />`;
  return html.includes("</head>") ? html.replace("</head>", `    ${meta}\n  </head>`) : meta + html;
}
