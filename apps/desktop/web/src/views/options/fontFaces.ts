// The body fonts a PDF can use, each drawn in its own face where it is offered.

export const kFonts = [
  { value: "Sans", face: "ui-sans-serif, system-ui, sans-serif" },
  { value: "Serif", face: "ui-serif, Georgia, serif" },
  { value: "Mono", face: "ui-monospace, Menlo, Consolas, monospace" },
] as const;
