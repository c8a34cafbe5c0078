// The release constants for the front end, as Vite `define` entries: the version from
// package.json, the rest from release/release.json (the C++ side reads the same two files).
import { readFileSync } from "node:fs";

const read = (name: string) => JSON.parse(readFileSync(new URL(name, import.meta.url), "utf8"));

export function releaseDefines(): Record<string, string> {
  const release = read("./release.json");
  const version: string = read("../package.json").version;
  return {
    __APP_VERSION__: JSON.stringify(version),
    __BUILT_AT__: JSON.stringify(release.builtAt),
    __DEFAULT_SERVICE_URL__: JSON.stringify(`http://${release.serviceHost}:${release.servicePort}`),
    __DEFAULT_CAPTCHA_SCRIPT_URL__: JSON.stringify(release.captchaScriptUrl),
  };
}
