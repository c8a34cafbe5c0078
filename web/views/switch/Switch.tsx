// The shared two-state toggle: a 38 × 22 pill whose knob springs across when it changes.
import "./switch.css";

export interface SwitchProps {
  checked: boolean;
  onChange(next: boolean): void;
  /** The accessible name, e.g. "开启洞察". */
  label: string;
  disabled?: boolean;
}

export function Switch({ checked, onChange, label, disabled = false }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      className={`zorv-switch${checked ? " is-on" : ""}`}
      onClick={() => onChange(!checked)}
    >
      <span className="zorv-switch__knob" aria-hidden="true" />
    </button>
  );
}
