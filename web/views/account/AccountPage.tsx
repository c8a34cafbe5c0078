// 账号与安全: who the account is, password, login methods, devices, export and deletion. A full
// window page in the login page's style, opened over the Settings view.
import { useState } from "react";
import { skyAttrOf, useTimeOfDay } from "../../theme";
import { relativeTime } from "../../core/text";
import { useToast } from "../toast/Toast";
import { deviceLabel, endedToast, identityOf, joinedLine, kindWord, needsCurrentPassword, type IdentKind } from "./accountText";
import { BindSheet } from "./BindSheet";
import { copyAll, exportToFile } from "./exportActions";
import { ImportCard } from "./ImportCard";
import { PasswordSheet } from "./PasswordSheet";
import { coreAccountServices, type AccountServices } from "./services";
import { useAccountPage } from "./useAccountPage";
import { VerifySheet } from "./VerifySheet";
import "../login/login.css";
import "./account.css";

export const LOGOUT_AFTER_DELETE_MS = 1500;

interface Props {
  onClose(): void;
  services?: AccountServices;
}

export function AccountPage({ onClose, services = coreAccountServices }: Props) {
  const say = useToast();
  const page = useAccountPage(services, say);
  const { bucket } = useTimeOfDay();
  const { account, sessions, run } = page;
  const [deletionOpen, setDeletionOpen] = useState(false);

  return (
    <div className="sunny zorv-account-page" data-sky={skyAttrOf(bucket)} role="region" aria-label="账号与安全">
      <div className="grain" />
      <div className="zorv-account-inner">
        <button type="button" className="zorv-acc-back" onClick={onClose}>
          ← 返回
        </button>
        {account ? (
          <div className="zorv-account-grid">
            <div className="zorv-account-col">
              {identityCard()}
              {passwordCard()}
              {deletionCard()}
            </div>
            <div className="zorv-account-col">
              {methodsCard()}
              {devicesCard()}
              {dataCard()}
              <ImportCard />
            </div>
          </div>
        ) : (
          <section className="zorv-acc-card zorv-acc-loading">
            {page.loadError ? (
              <>
                <p className="zorv-acc-error">{page.loadError}</p>
                <button type="button" className="zorv-acc-ghost" onClick={() => void page.load()}>
                  重试
                </button>
              </>
            ) : (
              <p>正在读取账号信息…</p>
            )}
          </section>
        )}
      </div>
      {account && page.sheet?.kind === "verify" && (
        <VerifySheet account={account} appId={page.appId} services={services} onAccepted={page.proofAccepted} onClose={page.closeSheet} />
      )}
      {page.sheet?.kind === "bind" && (
        <BindSheet kind={page.sheet.ident} appId={page.appId} services={services} run={run} say={say} onClose={page.closeSheet} />
      )}
      {page.sheet?.kind === "password" && (
        <PasswordSheet
          hasPassword={Boolean(account?.hasPassword)}
          needsCurrent={needsCurrentPassword(account)}
          services={services} run={run} say={say} onClose={page.closeSheet} />
      )}
    </div>
  );

  // The cards below are render helpers of this page, not components: they hold no state.
  function identityCard() {
    return (
      <section className="zorv-acc-card zorv-acc-identity">
        <div className="zorv-acc-avatar" aria-hidden="true">
          Q
        </div>
        <div>
          <h1 className="zorv-acc-heading">账号与安全</h1>
          <div className="zorv-acc-sub">内部编号 {account!.userId}</div>
          <div className="zorv-acc-sub">{joinedLine(account!)}</div>
        </div>
      </section>
    );
  }

  function passwordCard() {
    return (
      <section className="zorv-acc-card" aria-label="密码">
        <h2 className="zorv-acc-card-title">密码</h2>
        <div className="zorv-acc-row">
          <LockIcon />
          <div className="zorv-acc-row-text">
            <div className="zorv-acc-row-name">{account!.hasPassword ? "已设置" : "还没设置"}</div>
            <div className="zorv-acc-row-desc">邮箱 + 密码登录时用</div>
          </div>
          <button type="button" className="zorv-acc-ghost" onClick={() => page.setSheet({ kind: "password" })}>
            {account!.hasPassword ? "修改" : "设置"}
          </button>
        </div>
      </section>
    );
  }

  function deletionCard() {
    const remove = () =>
      run(
        () => services.deleteAccount(),
        () => {
          say("已提交注销，7 天内再登录就能撤销");
          setTimeout(() => services.logoutAndReload(), LOGOUT_AFTER_DELETE_MS);
        },
      );
    return (
      <section className="zorv-acc-card" aria-label="注销账号">
        <h2 className="zorv-acc-card-title">注销账号</h2>
        <button type="button" className="zorv-acc-link" aria-expanded={deletionOpen} onClick={() => setDeletionOpen((o) => !o)}>
          了解注销会发生什么
        </button>
        {deletionOpen && (
          <div className="zorv-acc-danger-panel">
            <p>注销后 7 天内再登录一次，就当没注销过。7 天后，碎片、主题、备忘和所有登录方式一起删除，不能恢复。动手前建议先导出一份。</p>
            <button type="button" className="zorv-acc-warn" onClick={() => void remove()}>
              我想好了，注销
            </button>
          </div>
        )}
      </section>
    );
  }

  function methodsCard() {
    const single = (account!.idents ?? []).length <= 1;
    const identRow = (kind: IdentKind) => {
      const ident = identityOf(account, kind);
      const word = kindWord(kind);
      const desc = ident ? ident.masked + (kind === "email" && account!.hasPassword ? " · 已设密码" : "") : "还没绑定";
      const unbind = () => run(() => services.unbindIdentity(kind), () => say(`已解绑${word}`));
      return (
        <div className="zorv-acc-row" key={kind}>
          <div className="zorv-acc-row-text">
            <div className="zorv-acc-row-name">{word}</div>
            <div className="zorv-acc-row-desc">{desc}</div>
          </div>
          <span className={`zorv-acc-badge${ident ? " is-on" : ""}`}>{ident ? "已绑定" : "未绑定"}</span>
          {ident ? (
            <button
              type="button"
              className="zorv-acc-ghost"
              aria-label={`解绑${word}`}
              disabled={single}
              title={single ? "至少留一种登录方式" : undefined}
              onClick={() => void unbind()}
            >
              解绑
            </button>
          ) : (
            <button type="button" className="zorv-acc-ghost" aria-label={`绑定${word}`} onClick={() => page.setSheet({ kind: "bind", ident: kind })}>
              绑定
            </button>
          )}
        </div>
      );
    };
    return (
      <section className="zorv-acc-card" aria-label="登录方式">
        <h2 className="zorv-acc-card-title">
          登录方式<span className="zorv-acc-note">至少留一种；绑两种，换号时用得上</span>
        </h2>
        {identRow("phone")}
        {identRow("email")}
        <div className="zorv-acc-row">
          <div className="zorv-acc-row-text">
            <div className="zorv-acc-row-name">微信</div>
            <div className="zorv-acc-row-desc">备案下来后开放</div>
          </div>
          <span className="zorv-acc-badge">未绑定</span>
          <button type="button" className="zorv-acc-ghost" aria-label="绑定微信" disabled>
            绑定
          </button>
        </div>
        <div className="zorv-acc-row">
          <div className="zorv-acc-row-text">
            <div className="zorv-acc-row-name">Apple</div>
            <div className="zorv-acc-row-desc">绑定后可以用 Apple 账号直接登录</div>
          </div>
          <span className="zorv-acc-badge">未绑定</span>
          <button type="button" className="zorv-acc-ghost" aria-label="绑定 Apple" onClick={() => say("Apple 登录即将开放")}>
            绑定
          </button>
        </div>
      </section>
    );
  }

  function devicesCard() {
    const others = sessions.filter((s) => !s.current);
    return (
      <section className="zorv-acc-card" aria-label="登录设备">
        <h2 className="zorv-acc-card-title">
          登录设备<span className="zorv-acc-note">90 天没用过的会自动退出</span>
        </h2>
        <ul className="zorv-acc-devices">
          {sessions.map((s) => (
            <li className="zorv-acc-row" key={s.id}>
              <div className="zorv-acc-row-text">
                <div className="zorv-acc-row-name">{deviceLabel(s)}</div>
                <div className="zorv-acc-row-desc">{s.current ? "正在使用" : relativeTime(s.lastSeenAt)}</div>
              </div>
              {s.current ? (
                <span className="zorv-acc-badge is-on">这台设备</span>
              ) : (
                <button
                  type="button"
                  className="zorv-acc-ghost"
                  aria-label={`退出 ${deviceLabel(s)}`}
                  onClick={() => void run(() => services.endSession(s.id), () => say(endedToast(s)))}
                >
                  退出
                </button>
              )}
            </li>
          ))}
        </ul>
        <button
          type="button"
          className="zorv-acc-ghost zorv-acc-wide"
          disabled={others.length === 0}
          onClick={() => void run(() => services.endOtherSessions(), () => say("其他设备都已退出"))}
        >
          退出其他所有设备
        </button>
      </section>
    );
  }

  function dataCard() {
    return (
      <section className="zorv-acc-card" aria-label="我的数据">
        <h2 className="zorv-acc-card-title">
          我的数据<span className="zorv-acc-note">你的东西随时能带走</span>
        </h2>
        <div className="zorv-acc-row">
          <div className="zorv-acc-row-text">
            <div className="zorv-acc-row-name">导出全部碎片</div>
            <div className="zorv-acc-row-desc">{`${(account!.fragmentCount ?? 0).toLocaleString("en-US")} 条碎片，连同主题和备忘`}</div>
          </div>
        </div>
        <div className="zorv-acc-buttons">
          <button type="button" className="zorv-acc-ghost" onClick={() => void exportToFile(services, "markdown", say)}>
            Markdown
          </button>
          <button type="button" className="zorv-acc-ghost" onClick={() => void exportToFile(services, "json", say)}>
            JSON
          </button>
          <button type="button" className="zorv-acc-ghost" onClick={() => void copyAll(services, say)}>
            复制全部
          </button>
        </div>
      </section>
    );
  }
}

function LockIcon() {
  return (
    <svg className="zorv-acc-lock" viewBox="0 0 24 24" width="18" height="18" aria-hidden="true">
      <rect x="5" y="10.5" width="14" height="9.5" rx="2" />
      <path d="M8 10.5V8a4 4 0 0 1 8 0v2.5" />
    </svg>
  );
}
