import { useId, type ReactNode } from "react";

/** A labelled form row with its error line below; the control gets the id and error wiring. */
export function Field({
  label,
  error,
  children,
  aside,
}: {
  label: string;
  error: string;
  children: (wiring: { id: string; "aria-invalid": boolean; "aria-describedby"?: string }) => ReactNode;
  aside?: ReactNode;
}) {
  const id = useId();
  const errorId = `${id}-err`;
  return (
    <div className={`zorv-field${error ? " has-error" : ""}`}>
      <label htmlFor={id} className="zorv-field-label">
        {label}
      </label>
      <div className="zorv-field-row">
        {children({ id, "aria-invalid": Boolean(error), "aria-describedby": error ? errorId : undefined })}
        {aside}
      </div>
      {error && (
        <div id={errorId} className="zorv-field-error">
          {error}
        </div>
      )}
    </div>
  );
}

export function Spinner() {
  return <span className="zorv-spinner" aria-hidden="true" />;
}

export function Seal() {
  return (
    <span className="zorv-seal" aria-hidden="true">
      M
    </span>
  );
}
