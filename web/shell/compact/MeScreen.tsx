// The Me screen: the account line and a few rows; signing out reloads the page into the login.
import { lazy, Suspense, useState } from "react";
import { createPortal } from "react-dom";
import { APP_VERSION, BUILT_AT, getAccountLabel, logout } from "../../core/api";
import { env } from "../../core/env";
import { Icon } from "../../theme";

import { CompactHeader } from "./CompactHeader";
import { showToast } from "./CompactToast";

// Opened rarely: its code and styles load when it is.
const ImportPage = lazy(() => import("../../views/account/ImportPage").then((m) => ({ default: m.ImportPage })));

function signOut() {
  logout();
  env.reload();
}

interface Row {
  icon: string;
  name: string;
  description: string;
  danger?: boolean;
  tap(): void;
}

const ROWS: readonly Row[] = [
  { icon: "⬇", name: "导出文稿", description: "全部碎片，含溯源与处理记录", tap: () => showToast("导出：待接入（mac 端已有）") },
  { icon: "◐", name: "外观", description: "天空配色 · 玻璃厚度", tap: () => showToast("外观设置：待接入") },
  { icon: "◇", name: "账号与安全", description: "改密码 · 退出登录", danger: true, tap: signOut },
  {
    icon: "·",
    name: "关于Mirelle",
    description: `v${APP_VERSION} · 构建 ${BUILT_AT}`,
    tap: () => showToast("Mirelle · 你只管扔，我负责长"),
  },
];

export function MeScreen() {
  const [importing, setImporting] = useState(false);
  const rows: readonly Row[] = [
    ROWS[0]!,
    { icon: "⇪", name: "导入笔记", description: "flomo、memos、Markdown 和 Mirelle 的导出", tap: () => setImporting(true) },
    ...ROWS.slice(1),
  ];
  return (
    <div className="zorv-m-screen">
      <CompactHeader title="我的" sub={`${getAccountLabel() || "已登录"} · v${APP_VERSION}`} />
      {/* Over the whole layout, tab bar included, not inside this screen's layer. */}
      {importing &&
        createPortal(
          <Suspense fallback={null}>
            <ImportPage onClose={() => setImporting(false)} />
          </Suspense>,
          document.body,
        )}
      <div className="zorv-m-me">
        {rows.map((row) => (
          <button key={row.name} type="button" className="zorv-m-me__row" data-danger={row.danger || undefined} onClick={row.tap}>
            <span className="zorv-m-me__icon" aria-hidden="true">
              {row.icon}
            </span>
            <span className="zorv-m-me__text">
              <span className="zorv-m-me__name">{row.name}</span>
              <span className="zorv-m-me__description">{row.description}</span>
            </span>
            <Icon name="chevron" size={15} className="zorv-m-me__chevron" />
          </button>
        ))}
        <button type="button" className="zorv-m-me__signout" onClick={signOut}>
          退出登录
        </button>
      </div>
    </div>
  );
}
