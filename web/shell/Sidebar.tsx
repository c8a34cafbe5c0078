import { getAccountLabel, logout } from "../core/api";
import { env } from "../core/env";
import { SCREENS, type ScreenId } from "./screens";
import { VersionLine } from "./VersionLine";

export const SIGN_OUT_RELOAD_MS = 300;

/** Signs out even without the network, then reloads into the Login page. */
export function signOut(): void {
  logout();
  env.setTimeout(() => env.reload(), SIGN_OUT_RELOAD_MS);
}

export function Sidebar({ current, navigate }: { current: ScreenId; navigate(id: ScreenId): void }) {
  return (
    <nav className="zorv-sidebar" aria-label="导航">
      <div className="zorv-brand">
        <div className="zorv-wordmark">Mirelle</div>
        <div className="zorv-tagline">你只管扔 · 我负责长</div>
      </div>
      {SCREENS.map((s) => (
        <button
          key={s.id}
          type="button"
          className={`zorv-nav${s.id === current ? " is-current" : ""}`}
          aria-current={s.id === current ? "page" : undefined}
          onClick={() => navigate(s.id)}
        >
          <span>{s.label}</span>
          {s.hint && current !== "digest" && (
            <span className="zorv-nav-hint" aria-hidden="true">
              {s.hint}
            </span>
          )}
        </button>
      ))}
      <div className="zorv-account">
        <div className="zorv-account-label">{getAccountLabel() || "已登录"}</div>
        <button type="button" className="zorv-signout" onClick={signOut}>
          退出登录
        </button>
        <VersionLine />
      </div>
    </nav>
  );
}
