// The Main window frame for wide windows: sidebar, header and the current screen's view.
import { Suspense, useEffect, useLayoutEffect, useRef, useState } from "react";
import { BackgroundLayer } from "../theme/BackgroundLayer";
import { Header } from "./Header";
import { readHotkey } from "./hotkey";
import { FragmentDetailSheet } from "./lazyViews";
import { ScreenView } from "./ScreenView";
import { screenOf, type ScreenId } from "./screens";
import { isSearchShortcut } from "./searchShortcut";
import { Sidebar } from "./Sidebar";
import "./shell.css";

interface Props {
  screen: ScreenId;
  navigate(id: ScreenId): void;
  /** The fragment shown in the detail sheet, whatever the screen. */
  openFragment: string | null;
  onOpenFragment(id: string | null): void;
}

export function DesktopShell({ screen, navigate, openFragment, onOpenFragment }: Props) {
  const current = screenOf(screen);
  // The sheet's code loads when a fragment is first opened; after that it stays mounted, so it can
  // play its closing motion.
  const [sheetWanted, setSheetWanted] = useState(false);
  // A screen opens at its top, not at the scroll position the previous screen was left at.
  const content = useRef<HTMLElement>(null);
  useLayoutEffect(() => {
    if (content.current) content.current.scrollTop = 0;
  }, [screen]);
  if (openFragment !== null && !sheetWanted) setSheetWanted(true);

  // The header shows "Cmd K" beside the search button; the combination does what it says.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (isSearchShortcut(e, readHotkey())) {
        e.preventDefault();
        navigate("search");
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [navigate]);

  return (
    <div className="zorv-desk">
      <BackgroundLayer />
      <Sidebar current={screen} navigate={navigate} />
      <div className="zorv-main">
        <Header navigate={navigate} />
        <main ref={content} className={`zorv-content${current.immersive ? " is-immersive" : ""}`}>
          {/* Above the keyed section: a screen whose code still loads keeps the one before it in view. */}
          <Suspense fallback={null}>
            <section
              key={screen}
              className={current.immersive ? "zorv-immersive" : "zorv-panel"}
              aria-label={current.label}
              data-screen={screen}
            >
              <ScreenView id={screen} onOpenFragment={onOpenFragment} />
            </section>
          </Suspense>
        </main>
      </div>
      {sheetWanted && (
        <Suspense fallback={null}>
          <FragmentDetailSheet fragmentId={openFragment} onClose={() => onOpenFragment(null)} />
        </Suspense>
      )}
    </div>
  );
}
