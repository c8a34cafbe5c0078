// The search as the Search view runs it, with its real duration for the result header.
import { searchHits, type SearchHit } from "../core/text";

export function measuredSearch(query: string, clock: () => number = () => performance.now()): { hits: SearchHit[]; ms: number } {
  const started = clock();
  const hits = searchHits(query);
  return { hits, ms: Math.round(clock() - started) };
}
