// Names the build, its pages and its service worker agree on.

export interface BuildFacts {
  version: string;
  /** Fetched at install; the build is not taken unless every one of them arrives. */
  precache: string[];
  /** Kept when first asked for. */
  onDemand: string[];
}

export const SHELL_PATH = "/index.html";
export const WORKER_FILE = "sw.js";
export const BUILD_META = "mirelle-build";
