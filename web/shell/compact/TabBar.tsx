// The bottom tab bar. The seal pill behind the current label is one shared element that springs
// from the old tab to the new one.
import { motion } from "motion/react";
import { COMPACT_TABS, type CompactScreenId } from "./tabs";

const PILL_SPRING = { type: "spring", stiffness: 480, damping: 38 } as const;

export function TabBar({ current, onSelect }: { current: CompactScreenId; onSelect(id: CompactScreenId): void }) {
  return (
    <nav className="zorv-m-tabs" aria-label="标签栏">
      <div className="zorv-m-tabs__bar">
        {COMPACT_TABS.map((tab) => {
          const active = tab.id === current;
          return (
            <button
              key={tab.id}
              type="button"
              className="zorv-m-tab"
              aria-current={active ? "page" : undefined}
              onClick={() => onSelect(tab.id)}
            >
              {active && <motion.span layoutId="zorv-m-tab-seal" className="zorv-m-tab__seal" transition={PILL_SPRING} />}
              <span className="zorv-m-tab__label">{tab.label}</span>
            </button>
          );
        })}
      </div>
    </nav>
  );
}
