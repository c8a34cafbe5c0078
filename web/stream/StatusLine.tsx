import type { OutboxStatus } from "../core/records";
import { retryRejected } from "../core/outbox";

export function StatusLine({ status }: { status: OutboxStatus }) {
  if (status.kind === "sync-fail")
    return (
      <p className="zorv-status" role="status">
        有 {status.pending} 条还没送到服务器，已存在本机，联网后会自动补发{" "}
        <button type="button" className="zorv-textbutton" onClick={() => retryRejected()}>
          现在重试
        </button>
      </p>
    );
  if (status.kind === "no-auth")
    return (
      <p className="zorv-status" role="status">
        没登录（或登录过期了），有 {status.pending} 条已存在本机，登录后自动补发
      </p>
    );
  if (status.kind === "store-fail")
    return (
      <p className="zorv-status" role="status">
        本机存储已满，有 {status.pending} 条只在这个页面里，先别关闭或刷新，送到服务器后就安全了
      </p>
    );
  return null;
}
