// A setting row: name and optional description on the left, its control at the right.
import type { ReactNode } from "react";

interface Props {
  name: ReactNode;
  description?: ReactNode;
  danger?: boolean;
  children?: ReactNode;
}

export function SettingRow({ name, description, danger, children }: Props) {
  return (
    <div className={`zorv-setting-row${danger ? " is-danger" : ""}`}>
      <div className="zorv-setting-text">
        <div className="zorv-setting-name">{name}</div>
        {description && <div className="zorv-setting-desc">{description}</div>}
      </div>
      {children && <div className="zorv-setting-control">{children}</div>}
    </div>
  );
}

/** A titled group of rows; new rows go inside. */
export function SettingSection({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="zorv-setting-section" aria-label={title}>
      <h2 className="zorv-setting-heading">{title}</h2>
      <div className="zorv-setting-card">{children}</div>
    </section>
  );
}
