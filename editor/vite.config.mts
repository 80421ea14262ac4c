// How the page is built into dist/, and where the Vitest layer finds its tests.
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

const here = fileURLToPath(new URL(".", import.meta.url));

// The page ships as three files: dist/index.html, one script and one stylesheet. The wasm engine
// and its worker travel inside the script.
export default defineConfig({
  root: here,
  base: "./",
  esbuild: { jsx: "automatic" },
  build: {
    outDir: fileURLToPath(new URL("../dist", import.meta.url)),
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: Number.MAX_SAFE_INTEGER,
    modulePreload: false,
    chunkSizeWarningLimit: 16384, // kB: the engine rides inside the one script
    rollupOptions: { output: { inlineDynamicImports: true } },
  },
  worker: { format: "es" },
  test: {
    root: fileURLToPath(new URL("..", import.meta.url)),
    include: ["editor/src/**/*.test.ts", "editor/src/**/*.test.tsx", "engine/client/**/*.test.ts"],
    // Tests of what the page lets go of once nothing refers to it call the garbage collector.
    poolOptions: { forks: { execArgv: ["--expose-gc"] } },
  },
});
