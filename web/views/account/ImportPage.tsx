// The import card on a page of its own, in the Account page's style: the compact layout's way in.
import { skyAttrOf, useTimeOfDay } from "../../theme";
import { ImportCard } from "./ImportCard";
import type { ImportServices } from "./importServices";
import "../login/login.css";
import "./account.css";

export function ImportPage({ onClose, services }: { onClose(): void; services?: ImportServices }) {
  const { bucket } = useTimeOfDay();
  return (
    <div className="sunny zorv-account-page" data-sky={skyAttrOf(bucket)} role="region" aria-label="导入笔记">
      <div className="grain" />
      <div className="zorv-account-inner zorv-import-page">
        <button type="button" className="zorv-acc-back" onClick={onClose}>
          ← 返回
        </button>
        <ImportCard services={services} />
      </div>
    </div>
  );
}
