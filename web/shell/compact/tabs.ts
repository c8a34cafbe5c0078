// The screens of the Compact layout, in tab order.

export type CompactScreenId = "stream" | "topics" | "folders" | "insights" | "me";

export const COMPACT_TABS: readonly { id: CompactScreenId; label: string }[] = [
  { id: "stream", label: "时间流" },
  { id: "topics", label: "主题" },
  { id: "folders", label: "文件夹" },
  { id: "insights", label: "洞察" },
  { id: "me", label: "我的" },
];
