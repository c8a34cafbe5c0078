import { describe, expect, it } from "vitest";
import { cacheName, routeFor, SKIP_WAITING, staleCaches } from "./workerRoutes";
import { SKIP_WAITING_MESSAGE } from "./updates";

const origin = "http://127.0.0.1:8733";
const files = new Set(["/index.html", "/assets/main-abc.js", "/assets/font.woff2", "/manifest.webmanifest"]);

describe("what the worker answers", () => {
  it.each([
    ["the service's list", "GET", "/api/fragments?limit=2000", "cors", "network"],
    ["the service's list as a page", "GET", "/api/fragments", "navigate", "network"],
    ["a capture", "POST", "/api/fragments", "cors", "network"],
    ["a share sent as a form", "POST", "/share", "navigate", "network"],
    ["the start page", "GET", "/", "navigate", "shell"],
    ["the share address", "GET", "/share?text=x&url=https%3A%2F%2Fa.b", "navigate", "shell"],
    ["the shell by name", "GET", "/index.html", "navigate", "shell"],
    ["a file of the build", "GET", "/assets/main-abc.js", "no-cors", "build-file"],
    ["a font of the build", "GET", "/assets/font.woff2", "cors", "build-file"],
    ["a file of another build", "GET", "/assets/main-old.js", "no-cors", "network"],
    ["the worker itself", "GET", "/sw.js", "same-origin", "network"],
    ["another site", "GET", "https://example.com/", "navigate", "network"],
  ])("%s goes to %s", (_what, method, address, mode, kind) => {
    expect(routeFor({ method, url: new URL(address, origin).toString(), mode }, origin, files).kind).toBe(kind);
  });

  it("drops the caches of other builds only", () => {
    expect(staleCaches([cacheName("a"), cacheName("b"), "someone-else"], "b")).toEqual([cacheName("a")]);
  });

  it("the page and the worker name the take-over message alike", () => {
    expect(SKIP_WAITING_MESSAGE).toBe(SKIP_WAITING);
  });
});
