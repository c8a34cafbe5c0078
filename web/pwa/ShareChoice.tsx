// The user's choice for lines shared from other apps: wait in the sheet for "收下", or be taken at
// once. Shown in a sheet a share opened, and in every sheet while the choice is "at once", so it
// can always be taken back where it was made.
import { useState } from "react";
import { setShareGoesDirect, shareGoesDirect } from "./share";
import "./shareChoice.css";

export function ShareChoice({ shared }: { shared: boolean }) {
  const [direct, setDirect] = useState(shareGoesDirect);
  const [shown] = useState(() => shared || shareGoesDirect());
  if (!shown) return null;
  return (
    <label className="mirelle-share-choice">
      <input
        type="checkbox"
        checked={direct}
        onChange={(e) => {
          setShareGoesDirect(e.target.checked);
          setDirect(e.target.checked);
        }}
      />
      <span>以后别的应用分享来的，直接收下</span>
    </label>
  );
}
