// Fragment text comes from the service and is never markup, wherever it is drawn.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { freshCore, fragment } from "../core/testkit";
import { entities, fragments, topics, type Fragment } from "../core/records";
import { FragmentCard } from "./FragmentCard";
import { ResultCard } from "./ResultCard";
import { StreamView } from "./StreamView";
import { SearchView } from "../search/SearchView";
import { FragmentDetailSheet } from "../detail/FragmentDetailSheet";

const TRICKS = [
  "<script>window.__pwned = 1</script>",
  '<img src=x onerror="window.__pwned = 1">',
  '<a href="javascript:window.__pwned=1">点我</a>',
  "&lt;img src=x onerror=alert(1)&gt;",
  '"><svg onload=alert(1)>',
];
const EVIL = TRICKS.join(" ");

function evilFragment(over: Partial<Fragment> = {}): Fragment {
  return fragment({
    content: `原文 ${EVIL}`,
    formatted: `# 标题 ${TRICKS[0]}\n- **${TRICKS[1]}** 项\n${TRICKS[2]} *${TRICKS[3]}*\n**${TRICKS[4]}**`,
    title: EVIL,
    category: `类${TRICKS[1]}`,
    tags: [TRICKS[0], TRICKS[1], TRICKS[2], TRICKS[3]],
    entityRefs: ["e-evil"],
    summary: `摘要${TRICKS[1]}`,
    contextDesc: `语境${TRICKS[2]}`,
    sourceApp: TRICKS[4],
    channel: TRICKS[0],
    mergeGroupId: "g",
    deep: { title: `深${TRICKS[1]}·半`, nature: TRICKS[0], style: "犀利", memoSuppressed: false },
    ...over,
  });
}

const DANGEROUS = "script, img, svg, iframe, a, object, embed, [onerror], [onload], [href^='javascript']";

function expectInert(root: ParentNode) {
  expect(root.querySelectorAll(DANGEROUS)).toHaveLength(0);
  expect((window as unknown as { __pwned?: number }).__pwned).toBeUndefined();
}

beforeEach(() => {
  freshCore();
  entities.push({ id: "e-evil", displayName: `<b onmouseover=alert(1)>王</b>`, type: "person", mentionCount: 1, lastMentionAt: "", aliases: [], pendingMergeCandidates: [] });
  topics.push({ id: "t", name: TRICKS[1], memberCount: 1, lastActiveAt: "", namingBasis: [], events: [] });
});
afterEach(cleanup);

describe("service text is drawn as text", () => {
  it.each([
    ["formatted Fragment card", () => <FragmentCard fragment={evilFragment()} onOpenFragment={() => {}} />],
    ["plain Fragment card", () => <FragmentCard fragment={evilFragment({ formatted: null })} onOpenFragment={() => {}} />],
    ["formatted Result card", () => <ResultCard fragment={evilFragment()} onOpenFragment={() => {}} />],
    ["plain Result card", () => <ResultCard fragment={evilFragment({ formatted: null })} onOpenFragment={() => {}} />],
  ])("%s", (_name, draw) => {
    const { container } = render(draw());
    expectInert(container);
    expect(container.textContent).toContain("<script>");
    // An entity-encoded trick stays visible as its entity text, never decoded into an element.
    expect(container.textContent).toContain("&lt;img");
  });

  it("the formatter's own bold survives but holds only text", () => {
    const { container } = render(<FragmentCard fragment={evilFragment()} onOpenFragment={() => {}} />);
    const bold = [...container.querySelectorAll(".prose-zorv-card b")];
    expect(bold.length).toBeGreaterThan(0);
    for (const b of bold) expect(b.children).toHaveLength(0);
  });

  it("the stream, search results and the detail sheet with every section open", async () => {
    const f = evilFragment();
    const twin = evilFragment({ state: "processing", id: "twin", formatted: null });
    fragments.push(f, twin);
    const stream = render(<StreamView onOpenFragment={() => {}} />);
    expect(stream.container.textContent).toContain("原文");
    expectInert(stream.container);
    stream.unmount();

    const search = render(<SearchView onOpenFragment={() => {}} />);
    fireEvent.change(screen.getByLabelText("搜索"), { target: { value: "原文" } });
    fireEvent.click(screen.getByRole("button", { name: "搜索" }));
    expect(await screen.findByText(/2 条结果/)).toBeTruthy();
    expectInert(search.container);
    search.unmount();

    render(<FragmentDetailSheet fragmentId={f.id} onClose={() => {}} />);
    fireEvent.click(await screen.findByRole("button", { name: "看原文" }));
    fireEvent.click(screen.getByTitle("点此改类别"));
    const sheet = screen.getByRole("dialog");
    expect(sheet.textContent).toContain("onerror");
    expect(sheet.textContent).toContain("<b onmouseover=alert(1)>王</b>");
    expectInert(document.body);
  });
});
