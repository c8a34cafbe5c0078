// The Main page in windows narrower than 768 px: the live Sky behind the compact stream, five
// screens behind a bottom tab bar, the "扔一条" button with its Capture sheet, the drop-down
// Search overlay, the full-window detail sheet and the toast. It keeps its own screen and open
// fragment, apart from the Desktop shell's.
import { useCallback, useEffect, useLayoutEffect, useReducer, useRef, useState, type ReactElement } from "react";
import { MotionConfig } from "motion/react";
import { onPageEvent } from "../../core/env";
import { subscribeFragments } from "../../core/records";
import { pullAll } from "../../core/sync";
import { onSharedLine } from "../../pwa/share";
import { writeDraft } from "../drafts";
import { BackgroundLayer, Icon, Sky } from "../../theme";
import { CaptureSheet } from "./CaptureSheet";
import { CompactDetailSheet } from "./CompactDetailSheet";
import { CompactFolders } from "./CompactFolders";
import { CompactInsights } from "./CompactInsights";
import { SEARCH_EVENT, CompactStream } from "./CompactStream";
import { CompactToast } from "./CompactToast";
import { CompactTopics } from "./CompactTopics";
import { MeScreen } from "./MeScreen";
import { SearchOverlay } from "./SearchOverlay";
import { TabBar } from "./TabBar";
import { COMPACT_TABS, type CompactScreenId } from "./tabs";
import "./compact.css";
import "./screens.css";

function screenView(id: CompactScreenId, onOpenFragment: (id: string) => void): ReactElement {
  switch (id) {
    case "stream":
      return <CompactStream onOpenFragment={onOpenFragment} />;
    case "topics":
      return <CompactTopics onOpenFragment={onOpenFragment} />;
    case "folders":
      return <CompactFolders onOpenFragment={onOpenFragment} />;
    case "insights":
      return <CompactInsights onOpenFragment={onOpenFragment} />;
    case "me":
      return <MeScreen />;
  }
}

export function CompactLayout() {
  const [screen, setScreen] = useState<CompactScreenId>("stream");
  const [openFragment, setOpenFragment] = useState<string | null>(null);
  const [sheetOpen, setSheetOpen] = useState(false);
  const [sharedSheet, setSharedSheet] = useState(false);
  const [searchOpen, setSearchOpen] = useState(false);
  const [searchText, setSearchText] = useState("");
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const content = useRef<HTMLElement>(null);

  useEffect(() => {
    let live = true;
    pullAll()
      .catch(() => undefined)
      .then(() => live && redraw());
    return () => {
      live = false;
    };
  }, []);
  useEffect(() => subscribeFragments(() => redraw()), []);
  useEffect(() => onPageEvent(SEARCH_EVENT, () => setSearchOpen(true)), []);
  // A line shared from another app waits in the sheet for "收下".
  useEffect(
    () =>
      onSharedLine((line) => {
        writeDraft("capture-sheet", line);
        setSharedSheet(true);
        setSheetOpen(true);
      }),
    [],
  );
  useLayoutEffect(() => {
    if (content.current) content.current.scrollTop = 0;
  }, [screen]);

  const open = useCallback((id: string) => setOpenFragment(id), []);
  const label = COMPACT_TABS.find((t) => t.id === screen)!.label;

  return (
    <MotionConfig reducedMotion="user">
      <div className="zorv-m">
        <BackgroundLayer />
        <Sky />
        <main ref={content} className="zorv-m-content" data-screen={screen}>
          <section key={screen} aria-label={label} className="zorv-m-page">
            {screenView(screen, open)}
          </section>
        </main>
        <button type="button" className="zorv-m-fab" aria-label="扔一条" onClick={() => setSheetOpen(true)}>
          <Icon name="plus" size={16} />
          扔一条
        </button>
        <TabBar current={screen} onSelect={setScreen} />
        <CaptureSheet
          open={sheetOpen}
          shared={sharedSheet}
          onClose={() => {
            setSheetOpen(false);
            setSharedSheet(false);
          }}
        />
        <CompactDetailSheet fragmentId={openFragment} onClose={() => setOpenFragment(null)} />
        <SearchOverlay
          open={searchOpen}
          text={searchText}
          onText={setSearchText}
          onClose={() => setSearchOpen(false)}
          onOpenFragment={open}
        />
        <CompactToast />
      </div>
    </MotionConfig>
  );
}
