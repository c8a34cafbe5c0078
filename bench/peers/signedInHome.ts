// The home both side-by-side benchmarks start Mirelle from: signed in, with the first pull's cache
// of the seeded fragments in its web storage, so every start after it draws from the cache.
import { makeHome, startShell, until, type Desktop, type ShellHome } from "../../tests/desktop/shell-harness";

export async function signedInHome(desktop: Desktop, account: { token: string; email: string }, env: Record<string, string>, count: number, binary?: string): Promise<ShellHome> {
  const home = makeHome();
  const shell = await startShell(desktop, home, env, binary);
  try {
    await shell.eval("main", `localStorage.setItem("zorv.token", ${JSON.stringify(account.token)});
      localStorage.setItem("zorv.email", ${JSON.stringify(account.email)}); setTimeout(() => location.reload(), 50);`);
    const key = JSON.stringify(`zorv.cache.v1:${account.email}`);
    await until(`the cache of ${count}`, () => shell.eval<boolean>("main", `return (JSON.parse(localStorage.getItem(${key}) ?? "{}").fragments ?? []).length >= ${count};`), 120_000);
  } finally {
    await shell.stop();
  }
  return home;
}
