// Whatever a fragment's text holds, noteToHtml yields only its own few elements and no attribute:
// random mixes of markup, entities and the note syntax, parsed back by a real HTML parser.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { noteToHtml } from "./text";

const ALLOWED = new Set(["P", "UL", "LI", "B", "I", "H2", "H3", "H4"]);

const MARKUP = [
  "<script>alert(1)</script>", "<img src=x onerror=alert(1)>", "<svg onload=alert(1)>", "<a href='javascript:x'>",
  "</p>", "</li></ul><iframe>", "<b>", "</i>", "<style>", "<title>", "<!--", "-->", "<![CDATA[", "<p class=x>",
  '" onmouseover="x', "' onfocus='x", "<", ">", "</", "/>", "=", '"', "'", "`",
];
const ENTITIES = ["&", "&amp;", "&lt;", "&gt;", "&quot;", "&#60;", "&#x3C;", "&lt", "&#", "&nbsp;", "&#0;"];
const NOTE_SYNTAX = ["#", "## ", "#### ", "##### ", "- ", "· ", "-", "·", "**", "*", "\n", "\r\n", "\r", " ", "\t", "\u3000"];
const WORDS = ["王芳", "重庆", "买牛奶", "note", "x"];

const piece = fc.oneof(
  fc.constantFrom(...MARKUP, ...ENTITIES, ...NOTE_SYNTAX, ...WORDS),
  fc.string({ maxLength: 6, unit: "grapheme" }),
);
const note = fc.array(piece, { maxLength: 40 }).map((parts) => parts.join(""));

/** Elements and attributes in the parsed output that are not the formatter's own. */
function strangers(html: string): string[] {
  // Parsed the way a view's innerHTML would be: as the body of an element.
  const host = document.createElement("div");
  host.innerHTML = html;
  const found: string[] = [];
  for (const el of host.querySelectorAll("*")) {
    if (!ALLOWED.has(el.tagName)) found.push(el.tagName);
    for (const attr of el.attributes) found.push(`${el.tagName}[${attr.name}]`);
  }
  const comments = document.createTreeWalker(host, NodeFilter.SHOW_COMMENT);
  while (comments.nextNode()) found.push("comment");
  return found;
}

describe("noteToHtml over random notes", () => {
  it("the parsed output holds only p, ul, li, b, i, h2, h3, h4 and no attribute", () => {
    fc.assert(
      fc.property(note, (text) => {
        expect(strangers(noteToHtml(text))).toEqual([]);
      }),
      { numRuns: 1000 },
    );
  }, 120_000);

  it("the checker itself sees a stranger", () => {
    expect(strangers('<p onclick="x">a</p><img src=x><!-- c -->')).toEqual(["P[onclick]", "IMG", "IMG[src]", "comment"]);
  });
});
