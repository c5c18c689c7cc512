import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

// The message catalogues are the ones pilvar-core embeds; the page reads the
// same files when it is built, so the two can never drift apart.
const catalogue = fileURLToPath(new URL("../../../pilvar-core/data/i18n", import.meta.url));

export default defineConfig({
  // The build folder keeps Vite's and Vitest's caches out of the shared packages.
  cacheDir: process.env.PILVAR_PAGE_CACHE ?? "node_modules/.vite",
  resolve: { alias: { "@catalogue": catalogue } },
  esbuild: { jsx: "automatic" },
  server: { port: 1420, strictPort: true, fs: { allow: [".", catalogue] } },
  build: {
    // The executable embeds the output: one script, one style sheet, no
    // source maps, nothing inlined as data (the policy allows data: only for images).
    outDir: process.env.PILVAR_PAGE_OUT ?? "dist",
    emptyOutDir: true,
    sourcemap: false,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    rollupOptions: {
      onwarn(warning, warn) {
        // The packages mark their modules for server rendering, which a page has none of.
        if (warning.code === "MODULE_LEVEL_DIRECTIVE") return;
        warn(warning);
      },
    },
  },
  test: {
    include: ["src/**/*.test.{ts,tsx}"],
    environment: "node",
  },
});
