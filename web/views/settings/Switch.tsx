// A two-state toggle with the role of a switch: a 38 × 22 pill, moss when on, its knob moving
// with a slight overshoot.
import "./switch.css";

interface Props {
  checked: boolean;
  onChange(next: boolean): void;
  label: string;
  disabled?: boolean;
}

export function Switch({ checked, onChange, label, disabled }: Props) {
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
      <span className="zorv-switch-knob" />
    </button>
  );
}
