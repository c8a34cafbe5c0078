// Which view fills the content area for each screen. Screens whose views are not built yet keep
// their place (panel or open background) and stay empty. Every view but the time stream loads
// its code the first time its screen opens (lazyViews.ts).
import { StreamView } from "../stream/StreamView";
import { DigestView, EntitiesView, FoldersView, InsightsView, SearchView, SettingsView, TopicsView } from "./lazyViews";
import type { ScreenId } from "./screens";

export function ScreenView({ id, onOpenFragment }: { id: ScreenId; onOpenFragment(id: string): void }) {
  switch (id) {
    case "stream":
      return <StreamView onOpenFragment={onOpenFragment} />;
    case "search":
      return <SearchView onOpenFragment={onOpenFragment} />;
    case "digest":
      return <DigestView />;
    case "insights":
      return <InsightsView onOpenFragment={onOpenFragment} />;
    case "topics":
      return <TopicsView onOpenFragment={onOpenFragment} />;
    case "folders":
      return <FoldersView onOpenFragment={onOpenFragment} />;
    case "entities":
      return <EntitiesView onOpenFragment={onOpenFragment} />;
    case "settings":
      return <SettingsView />;
    default:
      return null;
  }
}
