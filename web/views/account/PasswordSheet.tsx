// "设置密码" / "修改密码" for e-mail + password logins. An account signed in by password gives its
// current password too; one signed in by a code (which proved an identity) need not.
import { useEffect, useRef, useState } from "react";
import { failureText } from "../../core/api";
import { Sheet, SheetActions, SheetError } from "./Sheet";
import type { AccountServices } from "./services";
import type { Run } from "./useAccountPage";

export const MIN_PASSWORD = 8;

interface Props {
  hasPassword: boolean;
  needsCurrent?: boolean;
  services: AccountServices;
  run: Run;
  say(text: string): void;
  onClose(): void;
}

const isProofDemand = (err: unknown) => Boolean(err && typeof err === "object" && (err as { needVerify?: unknown }).needVerify);

export function PasswordSheet({ hasPassword, needsCurrent = false, services, run, say, onClose }: Props) {
  const [current, setCurrent] = useState("");
  const [password, setPassword] = useState("");
  const [error, setError] = useState("");
  const [saving, setSaving] = useState(false);
  const ready = password.length >= MIN_PASSWORD && (!needsCurrent || current.length > 0) && !saving;
  // After a detour through the Verify sheet this sheet is gone; a refusal then goes to the Toast.
  const shown = useRef(true);
  useEffect(
    () => () => {
      shown.current = false;
    },
    [],
  );

  const confirm = async () => {
    if (!ready) return;
    setSaving(true);
    // A refusal of the password itself (too common, the current one wrong) belongs in the sheet,
    // where it can be fixed; a demand for proof goes on to the runner's Verify sheet.
    let refused = false;
    await run(
      async () => {
        try {
          await (needsCurrent ? services.setPassword(password, current) : services.setPassword(password));
        } catch (err) {
          if (isProofDemand(err) || !shown.current) throw err;
          refused = true;
          setError(failureText(err, "操作失败"));
        }
      },
      () => {
        if (refused) return;
        say("密码已更新");
        onClose();
      },
    );
    setSaving(false);
  };

  const onEnter = (e: React.KeyboardEvent) => {
    if (e.key === "Enter") void confirm();
  };

  return (
    <Sheet title={hasPassword ? "修改密码" : "设置密码"} onClose={onClose}>
      <p className="zorv-acc-sheet-text">邮箱 + 密码登录时用；至少 8 位。</p>
      {needsCurrent && (
        <div className="zorv-acc-sheet-field">
          <input
            autoFocus
            type="password"
            autoComplete="current-password"
            placeholder="当前密码"
            aria-label="当前密码"
            value={current}
            onChange={(e) => {
              setCurrent(e.target.value);
              setError("");
            }}
            onKeyDown={onEnter}
          />
        </div>
      )}
      <div className="zorv-acc-sheet-field">
        <input
          autoFocus={!needsCurrent}
          type="password"
          autoComplete="new-password"
          placeholder="新密码（至少 8 位）"
          aria-label="新密码"
          value={password}
          onChange={(e) => {
            setPassword(e.target.value);
            setError("");
          }}
          onKeyDown={onEnter}
        />
      </div>
      {needsCurrent && <p className="zorv-acc-sheet-note">忘了当前密码？用验证码重新登录后再来改，就不用填它。</p>}
      <SheetError text={error} />
      <SheetActions confirm="确认" ready={ready} onConfirm={() => void confirm()} onCancel={onClose} />
    </Sheet>
  );
}
