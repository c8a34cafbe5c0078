// 管理名单: the applications during whose time in front no capture channel works. Each change is
// stored at once and reaches the shell at once.
import { useState, type FormEvent } from "react";
import type { BlockedApp } from "../../core/preferences";

interface Props {
  list: readonly BlockedApp[];
  onChange: (next: BlockedApp[]) => void;
}

export function BlocklistManager({ list, onChange }: Props) {
  const [draft, setDraft] = useState("");
  const add = (e: FormEvent) => {
    e.preventDefault();
    const label = draft.trim();
    if (!label) return;
    const match = label.toLowerCase();
    if (!list.some((app) => app.match === match)) onChange([...list, { label, match }]);
    setDraft("");
  };
  return (
    <div className="zorv-blocklist" role="group" aria-label="应用黑名单">
      <ul className="zorv-blocklist-items">
        {list.map((app) => (
          <li key={app.match} className="zorv-blocklist-item">
            <span>{app.label}</span>
            <button
              type="button"
              className="zorv-setting-button"
              aria-label={`移除 ${app.label}`}
              onClick={() => onChange(list.filter((other) => other.match !== app.match))}
            >
              移除
            </button>
          </li>
        ))}
        {list.length === 0 && <li className="zorv-blocklist-empty">名单是空的。</li>}
      </ul>
      <form className="zorv-blocklist-add" onSubmit={add}>
        <input
          className="zorv-blocklist-input"
          value={draft}
          onChange={(e) => setDraft(e.target.value)}
          placeholder="程序名，如 keepassxc"
          aria-label="要加入名单的程序"
        />
        <button type="submit" className="zorv-setting-button" disabled={!draft.trim()}>
          加入
        </button>
      </form>
    </div>
  );
}
