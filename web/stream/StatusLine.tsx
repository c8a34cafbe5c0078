import type { OutboxStatus } from "../core/records";
import { retryRejected } from "../core/outbox";
import { localServiceDownText } from "../core/localService";
import { useLocalService } from "../core/react";
import { OpenOutboxButton } from "../views/outbox/OpenOutboxButton";
import { SLOW_REASON } from "../views/outbox/outboxRows";
import { useSendingSlowly } from "../views/outbox/slowSending";

const ShowOutbox = () => <OpenOutboxButton className="zorv-textbutton zorv-status__more" label="查看" />;

/** The delivery line, and beside it the store-full line while captures live only in this page. */
export function StatusLine({ status }: { status: OutboxStatus }) {
  const slow = useSendingSlowly();
  const unsaved = status.unsaved ?? 0;
  const localServiceDown = localServiceDownText(useLocalService());
  const delivery =
    status.kind === "sync-fail" ? (
      <p className="zorv-status__line">
        {localServiceDown
          ? `有 ${status.pending} 条还没送到服务器，已存在本机。${localServiceDown}`
          : `有 ${status.pending} 条还没送到服务器，已存在本机，联网后会自动补发`}{" "}
        <button type="button" className="zorv-textbutton" onClick={() => retryRejected()}>
          现在重试
        </button>{" "}
        <ShowOutbox />
      </p>
    ) : status.kind === "no-auth" ? (
      <p className="zorv-status__line">
        没登录（或登录过期了），有 {status.pending} 条已存在本机，登录后自动补发 <ShowOutbox />
      </p>
    ) : null;
  if (!delivery && unsaved === 0 && !slow) return null;
  return (
    <div className="zorv-status" role="status">
      {slow && (
        <p className="zorv-status__line">
          有一条{SLOW_REASON} <ShowOutbox />
        </p>
      )}
      {delivery}
      {unsaved > 0 && (
        <p className="zorv-status__line">
          本机存储已满，有 {unsaved} 条只在这个页面里，先别关闭或刷新，送到服务器后就安全了 <ShowOutbox />
        </p>
      )}
    </div>
  );
}
