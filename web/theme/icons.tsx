// The shared line icons: 24-unit box, stroked in the current text colour, hidden from assistive technology.
import type { ReactElement } from "react";

export type IconName = "search" | "plus" | "close" | "chevron" | "check";

const OUTLINES: Record<IconName, ReactElement> = {
  search: (
    <>
      <circle cx="11" cy="11" r="6.5" />
      <path d="M16 16l4.5 4.5" />
    </>
  ),
  plus: <path d="M12 5v14M5 12h14" />,
  close: <path d="M6 6l12 12M18 6L6 18" />,
  chevron: <path d="M9 6l6 6-6 6" />,
  check: <path d="M5 12.5l4.5 4.5L19 7.5" />,
};

export function Icon({ name, size = 19, className }: { name: IconName; size?: number; className?: string }) {
  return (
    <svg
      className={className ? `zorv-icon ${className}` : "zorv-icon"}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      aria-hidden="true"
      focusable="false"
    >
      {OUTLINES[name]}
    </svg>
  );
}
