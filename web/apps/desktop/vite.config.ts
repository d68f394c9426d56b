import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { startChunks } from './scripts/start-chunk';

// The host serves dist/ from its application protocol at "/", exact paths only, under a security policy
// that forbids inline scripts; so every asset is a separate file referenced by a relative path.
// The support chat's one host, a build setting (the same host as in the windows' security policy). A stand-in
// build talks to the loopback stand-in of tools/support-server, on whatever port it listens.
const supportHost = process.env.ORTAVO_SUPPORT_HOST || 'localhost';
const supportStandIn = !['OFF', '0', 'FALSE', 'NO'].includes((process.env.ORTAVO_SUPPORT_STAND_IN ?? 'ON').toUpperCase());

export default defineConfig({
  base: './',
  define: {
    __ORTAVO_SUPPORT_HOST__: JSON.stringify(supportHost),
    __ORTAVO_SUPPORT_STAND_IN__: JSON.stringify(supportStandIn),
  },
  plugins: [react(), tailwindcss()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    sourcemap: false,
    assetsInlineLimit: 0,
    modulePreload: {
      polyfill: false,
      // A lazily loaded chunk that imports nothing (a language's texts) gets a preload tag of its own as well, as
      // every other lazily loaded chunk has: so the document lists each script it fetched, which is how
      // tests/bench/initial_fetches.mjs sees what a page load took in.
      resolveDependencies: (file, deps) => (deps.length > 0 ? deps : [file]),
    },
    // For the start-up figure of scripts/initial-size.mjs, which takes it out of dist/ again.
    manifest: true,
    target: 'es2022',
    rollupOptions: { output: { manualChunks: startChunks() } },
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}', 'test/**/*.test.{ts,tsx}'],
    setupFiles: ['test/setup.ts'],
    // Generous, so that a loaded machine makes a test slower, not red.
    testTimeout: 20000,
  },
});
