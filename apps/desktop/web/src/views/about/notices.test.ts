import { describe, expect, it } from "vitest";
import { readInline, readNotices } from "./notices";

describe("licence notices", () => {
  it("reads headings, lists, paragraphs and licence texts", () => {
    const text = [
      "# Licence notices",
      "",
      "Pilvar is built from the components listed here; the full texts",
      "follow at the end.",
      "",
      "1. Native components (34)",
      "2. Fonts",
      "",
      "### fmtlib 9.1.0+ds1-2",
      "",
      "- Licence: MIT",
      "- Source: https://github.com/fmtlib/fmt",
      "",
      "```",
      "Permission is hereby granted,",
      "",
      "free of charge.",
      "```",
    ].join("\n");
    expect(readNotices(text)).toEqual([
      { kind: "heading", level: 1, text: "Licence notices" },
      { kind: "paragraph", inline: [{ kind: "text", text: "Pilvar is built from the components listed here; the full texts follow at the end." }] },
      { kind: "list", ordered: true, items: [[{ kind: "text", text: "Native components (34)" }], [{ kind: "text", text: "Fonts" }]] },
      { kind: "heading", level: 3, text: "fmtlib 9.1.0+ds1-2" },
      {
        kind: "list",
        ordered: false,
        items: [
          [{ kind: "text", text: "Licence: MIT" }],
          [{ kind: "text", text: "Source: " }, { kind: "link", text: "https://github.com/fmtlib/fmt", href: "https://github.com/fmtlib/fmt" }],
        ],
      },
      { kind: "code", text: "Permission is hereby granted,\n\nfree of charge." },
    ]);
  });

  it.each([
    ["see [the site](https://example.org/a).", [{ kind: "text", text: "see " }, { kind: "link", text: "the site", href: "https://example.org/a" }, { kind: "text", text: "." }]],
    ["at https://example.org/x.", [{ kind: "text", text: "at " }, { kind: "link", text: "https://example.org/x", href: "https://example.org/x" }, { kind: "text", text: "." }]],
    ["no links, only <a@b.c>", [{ kind: "text", text: "no links, only <a@b.c>" }]],
  ])("links in %s", (text, expected) => {
    expect(readInline(text)).toEqual(expected);
  });

  it("keeps a fenced block that is never closed", () => {
    expect(readNotices("```\nlast words")).toEqual([{ kind: "code", text: "last words" }]);
  });
});
