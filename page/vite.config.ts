import { defineConfig } from "vite";

// The built page is packed into the plugin binary by resources/, keyed by file
// name, so everything lands flat in dist/ with hashed names except the entry.
export default defineConfig({
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "",
    assetsInlineLimit: 0,
    rollupOptions: { input: "plugin.html" },
  },
});
