// Export as a file and "copy all", shared by the Account page and the Settings view's "导出".
import { failureText } from "../../core/api";
import { cleanExportName, type ExportFormat } from "./exportName";
import { copyText } from "../copyText";
import { downloadText } from "./saveFile";
import type { AccountServices } from "./services";

const TYPES: Record<ExportFormat, string> = { json: "application/json", markdown: "text/markdown;charset=utf-8" };

export async function exportToFile(services: Pick<AccountServices, "exportData">, format: ExportFormat, say: (t: string) => void) {
  try {
    const file = await services.exportData(format);
    const name = cleanExportName(file.filename, format);
    downloadText(name, file.content, TYPES[format]);
    say(`已生成 ${name}`);
  } catch (err) {
    say(failureText(err));
  }
}

export async function copyAll(services: Pick<AccountServices, "exportData">, say: (t: string) => void) {
  let content: string;
  try {
    content = (await services.exportData("markdown")).content;
  } catch (err) {
    say(failureText(err));
    return;
  }
  say((await copyText(content)) ? "已复制全部碎片（Markdown）" : "复制失败");
}
