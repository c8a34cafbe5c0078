// The screens of the Main page, in sidebar order.

export type ScreenId = "stream" | "search" | "topics" | "folders" | "entities" | "digest" | "insights" | "settings";

export interface Screen {
  id: ScreenId;
  label: string;
  /** Immersive views stand directly on the background; the others stand in a panel. */
  immersive: boolean;
  opensFragments: boolean;
  hint?: string;
}

export const SCREENS: readonly Screen[] = [
  { id: "stream", label: "时间流", immersive: true, opensFragments: true },
  { id: "search", label: "检索", immersive: false, opensFragments: true },
  { id: "topics", label: "主题", immersive: false, opensFragments: true },
  { id: "folders", label: "文件夹", immersive: false, opensFragments: true },
  { id: "entities", label: "实体", immersive: false, opensFragments: true },
  { id: "digest", label: "每周回礼", immersive: true, opensFragments: false, hint: "●" },
  { id: "insights", label: "洞察", immersive: false, opensFragments: true },
  { id: "settings", label: "设置", immersive: false, opensFragments: false },
];

export function screenOf(id: ScreenId): Screen {
  return SCREENS.find((s) => s.id === id)!;
}
