import { describe, expect, it } from "vitest";

import registry from "./registry.json";

// The published doc comments as consumers read them: each line keeps the one
// leading space of its source comment, lines are joined by a line feed, and
// what describes another system's behaviour describes this one's.
type Doc = { doc: string };
type Definition = Doc & { name: string; fields?: (Doc & { name: string })[]; variants?: (Doc & { name: string })[] };

const types = registry.types as Record<string, Definition>;

function typeDoc(name: string): string {
  const found = Object.values(types).find((t) => t.name === name);
  if (!found) throw new Error(`no published type ${name}`);
  return found.doc;
}

function memberDoc(type: string, member: string): string {
  const found = Object.values(types).find((t) => t.name === type);
  const item = [...(found?.fields ?? []), ...(found?.variants ?? [])].find((m) => m.name === member);
  if (!item) throw new Error(`no member ${type}.${member}`);
  return item.doc;
}

function commandDoc(name: string): string {
  const found = registry.commands.find((c) => c.name === name);
  if (!found) throw new Error(`no command ${name}`);
  return found.doc;
}

describe("published doc comments", () => {
  const cases: [string, () => string, string][] = [
    ["AppOpenSettings", () => typeDoc("AppOpenSettings"),
      " The app menu's Settings item (or Ctrl+,) was chosen. Sent to the\n focused window."],
    ["AppOpenAbout", () => typeDoc("AppOpenAbout"),
      " The app menu's About Pilvar item was chosen (M5.0). Sent to the focused\n window."],
    ["IntakeScanProgress", () => typeDoc("IntakeScanProgress"),
      " Where a window's open, add or rescan of folders stands (M6.1): \"Found\n 132 files…\", \"Opening 40 of 132…\". Sent to that window."],
    ["Placement", () => typeDoc("Placement"), " Where Windows 11 shows the item (spec M6.0 §4)."],
    ["AppInfo.canKeepRunning", () => memberDoc("AppInfo", "canKeepRunning"),
      " The app can stay open with no window, so Settings shows Keep running\n (Linux, M3.1)."],
    ["RightClickView.supported", () => memberDoc("RightClickView", "supported"),
      " This OS has the menu item (Windows, Linux)."],
    ["RightClickView.placement", () => memberDoc("RightClickView", "placement"),
      " Where Windows 11 shows it while it's on; null elsewhere (Windows 10,\n Linux) and while it's off."],
    ["Mechanism.Registry", () => memberDoc("Mechanism", "Registry"),
      " Explorer verbs Pilvar writes and removes (Windows)."],
    ["ConvertOptions.body_size_pt", () => memberDoc("ConvertOptions", "body_size_pt"),
      " 9–14 (the body text size in points)."],
    ["ConvertOptions.page_size", () => memberDoc("ConvertOptions", "page_size"), ""],
    ["job_open", () => commandDoc("job_open"),
      " Opens the files as the calling window's job (one list, M2.2), replacing\n the one it had."],
    ["job_reveal_pdf", () => commandDoc("job_reveal_pdf"), " Shows the saved PDF in the file manager or Explorer."],
    ["clipboard_paste", () => commandDoc("clipboard_paste"),
      " Home's Paste (or Ctrl+V): the clipboard's text as the calling\n window's job."],
    ["job_info", () => commandDoc("job_info"), ""],
  ];
  it.each(cases)("%s", (_name, doc, expected) => {
    expect(doc()).toBe(expected);
  });

  it("name no macOS key or another system's behaviour alone", () => {
    const all = [
      ...registry.commands.map((c) => c.doc),
      ...Object.values(types).flatMap((t) => [t.doc, ...(t.fields ?? []).map((f) => f.doc),
        ...(t.variants ?? []).map((v) => v.doc)]),
    ];
    for (const doc of all) {
      expect(doc).not.toMatch(/Cmd|Finder/);
      for (const line of doc.split("\n")) if (line !== "") expect(line.startsWith(" ")).toBe(true);
    }
  });
});
