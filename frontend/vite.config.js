import { defineConfig } from 'vite';

// The executable embeds whatever lands in ../dist; the development server is the loopback
// address the application configuration names.
export default defineConfig({
  root: '.',
  base: '/',
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    assetsDir: 'assets',
  },
  server: {
    host: '127.0.0.1',
    port: 5173,
    strictPort: true,
  },
});
