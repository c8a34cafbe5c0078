// Every capture of the current account that has not reached the service yet, oldest first, with
// why it waits and what the user can do about it. Opened over any screen by OutboxLayer.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import {
  drainOutbox, outboxOverview, outboxVersion, removeOutboxItem, restoreOutboxItem, resubmitItem, subscribeOutbox,
} from "../../core/outbox";
import { useLocalService } from "../../core/react";
import { useEscape } from "../../theme/keys";
import { useToast } from "../toast/Toast";
import { env } from "../../core/env";
import { outboxRow, type OutboxRow } from "./outboxRows";
import { useSendingSlowly } from "./slowSending";
import "./outbox.css";

const shorten = (text: string, max = 16) => (Array.from(text).length > max ? Array.from(text).slice(0, max).join("") + "…" : text);

export function OutboxView({ onClose }: { onClose: () => void }) {
  const say = useToast();
  useSyncExternalStore(subscribeOutbox, outboxVersion);
  useSendingSlowly();
  const overview = outboxOverview();
  const localService = useLocalService();
  const rows = overview.items.map((item) => outboxRow(item, { ...overview, localService }, new Date(env.now())));
  const [confirming, setConfirming] = useState<string | null>(null);
  const panel = useRef<HTMLDivElement>(null);

  useEffect(() => panel.current?.focus(), []);
  useEscape(onClose);

  const remove = (row: OutboxRow) => {
    setConfirming(null);
    const removed = removeOutboxItem(row.clientId);
    if (removed) say(`已删除「${shorten(row.text)}」`, { label: "撤销", run: () => restoreOutboxItem(removed) });
  };

  return (
    <>
      <div className="zorv-outbox__backdrop" onClick={onClose} />
      <div className="zorv-outbox" role="dialog" aria-modal="true" aria-label="待发送">
        <div ref={panel} tabIndex={-1} className="zorv-outbox__panel liquid-glass-strong">
          <header className="zorv-outbox__header">
            <h2 className="zorv-outbox__title">还没送到服务器的</h2>
            <button type="button" className="zorv-outbox__close" onClick={onClose}>
              关闭
            </button>
          </header>
          <p className="zorv-outbox__lead">它们都存在本机。送到服务器后，会自己从这里离开。</p>
          {rows.length === 0 ? (
            <p className="zorv-outbox__empty">都送到了，没有等着发送的。</p>
          ) : (
            <ul className="zorv-outbox__list" aria-label="待发送的记录">
              {rows.map((row) => (
                <li key={row.clientId} className="zorv-outbox__row" data-state={row.state} data-client-id={row.clientId}>
                  <p className="zorv-outbox__text">{row.text}</p>
                  <p className="zorv-outbox__meta">
                    {row.captured && <span>{row.captured}</span>}
                    <span>{row.tries}</span>
                    {row.state === "refused" && <span className="zorv-outbox__badge">被拒收</span>}
                  </p>
                  <p className="zorv-outbox__reason">{row.reason}</p>
                  {confirming === row.clientId ? (
                    <div className="zorv-outbox__confirm" role="alertdialog" aria-label="确认删除">
                      <p>
                        删除「<span className="zorv-outbox__quote">{row.text}</span>」？删除后它不会再发送，也找不回来。
                      </p>
                      <button type="button" className="zorv-outbox__danger" onClick={() => remove(row)}>
                        删除
                      </button>
                      <button type="button" className="zorv-outbox__action" onClick={() => setConfirming(null)}>
                        取消
                      </button>
                    </div>
                  ) : (
                    <div className="zorv-outbox__actions">
                      {row.actions.includes("retry") && (
                        <button type="button" className="zorv-outbox__action" onClick={() => void drainOutbox()}>
                          现在重试
                        </button>
                      )}
                      {row.actions.includes("resubmit") && (
                        <button type="button" className="zorv-outbox__action" onClick={() => resubmitItem(row.clientId)}>
                          重新提交
                        </button>
                      )}
                      {row.actions.includes("delete") && (
                        <button type="button" className="zorv-outbox__action zorv-outbox__delete" onClick={() => setConfirming(row.clientId)}>
                          删除
                        </button>
                      )}
                    </div>
                  )}
                </li>
              ))}
            </ul>
          )}
          {overview.otherAccounts > 0 && (
            <p className="zorv-outbox__others">
              另有 {overview.otherAccounts} 条属于这台电脑上的其他账号，那个账号登录后才会发送。
            </p>
          )}
        </div>
      </div>
    </>
  );
}
