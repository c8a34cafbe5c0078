// The real shell under Xvfb, signed in to its own local service as the login page leaves it, and
// the steps the Settings suites in the shell share: buttons found by their text, the Settings view.
import { signIn, startService, type RunningService } from "../support/service";
import { makeHome, signInShell, startDesktop, startShell, until, type Desktop, type Shell, type ShellHome } from "./shell-harness";

export interface SignedInShell {
  service: RunningService;
  desktop: Desktop;
  home: ShellHome;
  shell: Shell;
  account: { token: string; email: string };
  /** A page expression for the Main page's button that reads `name`. */
  button(name: string): string;
  /** Clicks the Main page's button `name` once it is there. */
  click(name: string): Promise<void>;
  /** Opens Settings from the sidebar and waits for its button `waitFor`. */
  openSettings(waitFor: string): Promise<void>;
  stop(): Promise<void>;
}

export interface SignedInOptions {
  /** Prepares the home (folders, settings files) before the shell starts. */
  prepareHome?(home: ShellHome): void;
  /** Runs with the account before the Main page boots signed in (lines to find, for example). */
  seed?(service: RunningService, account: { token: string; email: string }): Promise<void>;
}

export async function startSignedInShell(options: SignedInOptions = {}): Promise<SignedInShell> {
  const stops: Array<() => Promise<void>> = [];
  const stop = async () => {
    for (const s of stops.reverse()) await s();
  };
  try {
    const service = await startService();
    stops.push(() => service.stop());
    const desktop = await startDesktop();
    stops.push(() => desktop.stop());
    const home = makeHome();
    options.prepareHome?.(home);
    const shell = await startShell(desktop, home, { ZORV_SERVICE_URL: service.url });
    stops.push(() => shell.stop());
    const account = await signIn(service);
    await options.seed?.(service, account);

    // The reloaded Main page boots signed in, pulls, and caches under the account's label.
    await signInShell(shell, account);
    const cacheKey = JSON.stringify(`zorv.cache.v1:${account.email}`);
    await until("the signed-in Main page's first pull", () => shell.eval<boolean>("main", `return localStorage.getItem(${cacheKey}) !== null;`), 45_000);

    const button = (name: string) => `[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === ${JSON.stringify(name)})`;
    const click = async (name: string) => {
      await until(`the button ${name}`, () => shell.eval<boolean>("main", `return Boolean(${button(name)});`));
      await shell.eval("main", `${button(name)}.click();`);
    };
    return {
      service, desktop, home, shell, account, button, click, stop,
      async openSettings(waitFor) {
        await click("设置");
        await until("the Settings view", () => shell.eval<boolean>("main", `return Boolean(${button(waitFor)});`));
      },
    };
  } catch (error) {
    await stop().catch(() => undefined);  // the start's own error is the one to report
    throw error;
  }
}
