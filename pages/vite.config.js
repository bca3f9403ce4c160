import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';
import { flagFiles } from './build/flags.js';

const here = (p) => fileURLToPath(new URL(p, import.meta.url));
const logo = here('./src/assets/logo.png');

// Shared modules land in chunks named after what they hold; the asset step later gives
// every file under assets/ its content-hash name, so Vite writes plain names here.
function chunkFor(id) {
  const path = id.replace(/\\/g, '/');
  if (path.includes('/node_modules/preact/')) return 'event';
  if (path.endsWith('/src/shell/window.js') || path.endsWith('/src/services/updateService.js')) return 'updateService';
  if (path.endsWith('/src/services/helperService.js')) return 'helperService';
  if (path.includes('/src/shell/') || path.includes('/src/i18n/') || path.endsWith('/src/mount.jsx')) return 'event';
  if (path.endsWith('/src/global.js')) return 'global';
  return undefined;
}

// The product logo is served twice with the same bytes: at /logo.png and under assets/.
function productLogo() {
  return {
    name: 'product-logo',
    apply: 'build',
    generateBundle() {
      const source = readFileSync(logo);
      this.emitFile({ type: 'asset', fileName: 'logo.png', source });
      this.emitFile({ type: 'asset', name: 'logo.png', source });
    },
  };
}

// The flags of the language list, rendered from their drawings at every build and served
// under their plain names (/flags/in.png).
function flagImages() {
  return {
    name: 'flag-images',
    apply: 'build',
    generateBundle() {
      for (const [fileName, source] of flagFiles()) this.emitFile({ type: 'asset', fileName, source });
    },
  };
}

// The shared stylesheet goes before a page's own, whichever order the bundler chose.
function sharedStylesFirst() {
  const link = /[ \t]*<link rel="stylesheet"[^>]*href="\/assets\/global\.css"[^>]*>\n?/;
  return {
    name: 'shared-styles-first',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        const shared = link.exec(html);
        if (!shared) return html;
        const rest = html.slice(0, shared.index) + html.slice(shared.index + shared[0].length);
        const first = rest.search(/[ \t]*<link rel="stylesheet"/);
        return first < 0 ? html : rest.slice(0, first) + shared[0] + rest.slice(first);
      },
    },
  };
}

export default defineConfig({
  base: '/',
  plugins: [preact(), productLogo(), flagImages(), sharedStylesFirst()],
  resolve: {
    alias: [
      { find: '@fonts', replacement: here('./node_modules/@expo-google-fonts/poppins') },
      // One icon of the set without loading its index of thousands of modules (the tests
      // load modules one by one).
      {
        find: /^lucide-preact\/icons\/([a-z0-9-]+)$/,
        replacement: here('./node_modules/lucide-preact/dist/esm/icons/$1.mjs'),
      },
    ],
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2020',
    // Pages may load nothing inline: the policy admits only their own files.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    cssCodeSplit: true,
    reportCompressedSize: false,
    rollupOptions: {
      input: {
        index: here('./index.html'),
        setting: here('./setting.html'),
        update: here('./update.html'),
        accessibility: here('./accessibility.html'),
      },
      output: {
        entryFileNames: (chunk) => (chunk.name === 'index' ? 'assets/main.js' : 'assets/[name].js'),
        chunkFileNames: 'assets/[name].js',
        assetFileNames: (asset) => {
          const m = /^Poppins_\d+(\w+)\.ttf$/.exec(asset.names?.[0] ?? asset.name ?? '');
          return m ? `assets/Poppins-${m[1]}.ttf` : 'assets/[name][extname]';
        },
        manualChunks: chunkFor,
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{js,jsx}', 'build/**/*.test.js'],
    // jsdom's style engine is slow on the shared stylesheet; a loaded machine needs the room.
    testTimeout: 20000,
  },
});
