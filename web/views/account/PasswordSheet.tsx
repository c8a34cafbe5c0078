// "设置密码" / "修改密码" for e-mail + password logins.
import { useState } from "react";
import { Sheet, SheetActions, SheetError } from "./Sheet";
import type { AccountServices } from "./services";
import type { Run } from "./useAccountPage";

export const MIN_PASSWORD = 8;

interface Props {
  hasPassword: boolean;
  services: AccountServices;
  run: Run;
  say(text: string): void;
  onClose(): void;
}

export function PasswordSheet({ hasPassword, services, run, say, onClose }: Props) {
  const [password, setPassword] = useState("");
  const [error, setError] = useState("");
  const [saving, setSaving] = useState(false);
  const ready = password.length >= MIN_PASSWORD && !saving;

  const confirm = async () => {
    if (!ready) return;
    setSaving(true);
    await run(
      () => services.setPassword(password),
      () => {
        say("密码已更新");
        onClose();
      },
    );
    setSaving(false);
  };

  return (
    <Sheet title={hasPassword ? "修改密码" : "设置密码"} onClose={onClose}>
      <p className="zorv-acc-sheet-text">邮箱 + 密码登录时用；至少 8 位。</p>
      <div className="zorv-acc-sheet-field">
        <input
          autoFocus
          type="password"
          autoComplete="new-password"
          placeholder="新密码（至少 8 位）"
          aria-label="新密码"
          value={password}
          onChange={(e) => {
            setPassword(e.target.value);
            setError("");
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter") void confirm();
          }}
        />
      </div>
      <SheetError text={error} />
      <SheetActions confirm="确认" ready={ready} onConfirm={() => void confirm()} onCancel={onClose} />
    </Sheet>
  );
}
