// The settings row "登录时启动", shown only inside the desktop shell: the switch shows whether the
// shell starts at login, as the shell reports it.
import { Switch } from "../switch/Switch";
import { AUTOSTART_FAILED, AUTOSTART_ROW_DESCRIPTION, AUTOSTART_ROW_NAME, useAutostart } from "./autostart";
import "./autostart.css";

export function AutostartRow() {
  const { available, enabled, failed, setEnabled } = useAutostart();
  if (!available) return null;
  return (
    <div className="zorv-autostart-row">
      <div className="zorv-autostart-text">
        <div className="zorv-autostart-name">{AUTOSTART_ROW_NAME}</div>
        <div className="zorv-autostart-desc">{AUTOSTART_ROW_DESCRIPTION}</div>
        {failed && (
          <div className="zorv-autostart-failed" role="alert">
            {AUTOSTART_FAILED}
          </div>
        )}
      </div>
      <Switch checked={enabled === true} onChange={setEnabled} label={AUTOSTART_ROW_NAME} disabled={enabled === null} />
    </div>
  );
}
