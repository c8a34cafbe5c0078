// The service base URL as the page itself is told it. The one in use is the runtime's
// (`env.serviceUrl()` in env.ts), which answers this unless a test points it elsewhere.
//
// Resolution: the shell's injected `window.__ZORV_CONFIG__.serviceUrl` when present; else, for a
// page served over http(s) by something other than the Vite dev server, the page's own origin (the
// browser version is served by the service itself); else the local service's default address.

export const DEFAULT_SERVICE_URL: string = __DEFAULT_SERVICE_URL__;

export interface ConfigSources {
  injected?: string | null;
  protocol?: string;
  origin?: string;
  dev?: boolean;
}

export function resolveServiceUrl(src: ConfigSources): string {
  if (src.injected) return src.injected;
  if (!src.dev && (src.protocol === "http:" || src.protocol === "https:") && src.origin) return src.origin;
  return DEFAULT_SERVICE_URL;
}

/** The page's own setting, resolved as above. */
export function pageServiceUrl(): string {
  const injected = typeof window !== "undefined" ? window.__ZORV_CONFIG__?.serviceUrl : undefined;
  const loc = typeof location !== "undefined" ? location : undefined;
  return resolveServiceUrl({
    injected,
    protocol: loc?.protocol,
    origin: loc?.origin,
    dev: Boolean(import.meta.env?.DEV) && !import.meta.env?.VITEST,
  });
}

/** The base with one trailing "/" removed, followed by the path. */
export function joinUrl(base: string, path: string): string {
  return (base.endsWith("/") ? base.slice(0, -1) : base) + path;
}
