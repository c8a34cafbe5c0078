// Registers the service worker of the browser version and watches for new builds. Only a page the
// service serves over http(s) gets one: the desktop shell's pages come from its own scheme and
// carry their bundle inside, and the development server has no built worker.
import { hasBridge } from "../core/bridge";
import { applyUpdate, setUpdateReady } from "./updates";

export const UPDATE_CHECK_MS = 30 * 60_000;

export function workerWanted(facts: { protocol: string; bridge: boolean; built: boolean; supported: boolean }): boolean {
  return facts.built && facts.supported && !facts.bridge && (facts.protocol === "http:" || facts.protocol === "https:");
}

let registration: ServiceWorkerRegistration | null = null;
/** Set when this page itself asked the new build to take over. */
let asked = false;

function watch(reg: ServiceWorkerRegistration): void {
  const container = navigator.serviceWorker;
  // The first worker a page ever gets is not an update: the page already runs its build.
  const offerIfWaiting = () => {
    if (reg.waiting && container.controller) setUpdateReady(true);
  };
  offerIfWaiting();
  reg.addEventListener("updatefound", () => {
    const incoming = reg.installing;
    incoming?.addEventListener("statechange", () => {
      if (incoming.state === "installed") offerIfWaiting();
    });
  });
  let hadController = !!container.controller;
  container.addEventListener("controllerchange", () => {
    // Another tab let the new build take over: this page still runs the old one until reloaded.
    if (hadController && !asked) setUpdateReady(true);
    hadController = true;
  });
  const check = () => void reg.update().catch(() => undefined);
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "visible") check();
  });
  addEventListener("online", check);
  setInterval(check, UPDATE_CHECK_MS);
}

export function registerAppWorker(): void {
  const wanted = workerWanted({
    protocol: location.protocol,
    bridge: hasBridge(),
    built: import.meta.env.PROD,
    supported: "serviceWorker" in navigator,
  });
  if (!wanted) return;
  const start = () =>
    navigator.serviceWorker
      .register("/sw.js", { scope: "/" })
      .then((reg) => {
        registration = reg;
        watch(reg);
      })
      .catch(() => undefined); // the page works without it, only not offline
  if (document.readyState === "complete") start();
  else addEventListener("load", start, { once: true });
}

/** Reloads into the new build (the quiet line's button). */
export function reloadIntoNewBuild(): void {
  asked = true;
  applyUpdate({
    waiting: () => registration?.waiting ?? null,
    onControllerChange: (fn) => navigator.serviceWorker.addEventListener("controllerchange", fn),
    reload: () => location.reload(),
  });
}
