import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from './mount.jsx';
import { Overlay } from './pages/Overlay.jsx';

const pagesDir = join(dirname(fileURLToPath(import.meta.url)), '..');
const pageFile = (name) => readFileSync(join(pagesDir, name), 'utf8');

describe('page documents', () => {
  it.each([
    ['index.html', 'Main Frame', '/src/main.jsx', false],
    ['setting.html', 'Settings', '/src/setting.jsx', true],
    ['update.html', 'Ombravista - Update Check', '/src/update.jsx', true],
    ['accessibility.html', 'Ombravista - Accessibility', '/src/accessibility.jsx', false],
  ])('%s: language, encoding, viewport, title, empty root and module script', (file, title, script, themed) => {
    const doc = new DOMParser().parseFromString(pageFile(file), 'text/html');
    expect(doc.documentElement.getAttribute('lang')).toBe('en');
    expect(doc.querySelector('meta[charset]').getAttribute('charset')).toBe('UTF-8');
    expect(doc.querySelector('meta[name="viewport"]').getAttribute('content')).toBe(
      'width=device-width, initial-scale=1.0',
    );
    expect(doc.title).toBe(title);
    const root = doc.getElementById('root');
    expect(root.tagName).toBe('DIV');
    expect(root.childNodes.length).toBe(0);
    const scripts = [...doc.querySelectorAll('script')];
    // A page in the stored theme from its first frame sets it with a plain script in its head,
    // which runs before anything is drawn.
    const theme = themed ? [[null, '/theme.js']] : [];
    expect(scripts.map((s) => [s.getAttribute('type'), s.getAttribute('src')])).toEqual([...theme, ['module', script]]);
    if (themed) expect(scripts[0].parentElement.tagName).toBe('HEAD');
    // Nothing inline: the policy admits only the pages' own files.
    expect(doc.querySelectorAll('style, script:not([src])').length).toBe(0);
  });
});

describe('the theme before the first frame (public/theme.js)', () => {
  const run = () => new Function(pageFile('public/theme.js'))();
  afterEach(() => {
    localStorage.clear();
    document.documentElement.removeAttribute('data-theme');
  });

  it.each([
    // stored text (null: nothing), data-theme after (null: none, the default dark)
    [null, null],
    ['', null],
    ['light', 'light'],
    ['dark', 'dark'],
  ])('with %j stored under the theme key sets data-theme %j', async (stored, expected) => {
    const { THEME_KEY } = await import('./services/theme.js');
    if (stored !== null) localStorage.setItem(THEME_KEY, stored);
    run();
    expect(document.documentElement.getAttribute('data-theme')).toBe(expected);
  });

  it('a storage that cannot be read leaves the default theme', () => {
    const getItem = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    try {
      expect(run).not.toThrow();
      expect(document.documentElement.hasAttribute('data-theme')).toBe(false);
    } finally {
      getItem.mockRestore();
    }
  });
});

describe('mounting', () => {
  beforeEach(() => {
    document.body.innerHTML = '<div id="root"></div>';
  });
  afterEach(async () => {
    // Preact runs a page's effects after the next frame, or after 100 ms when no frame
    // comes first: let that happen while the window exists, not once the test file's
    // environment is gone (where its timer would find no cancelAnimationFrame).
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    document.body.innerHTML = '';
    vi.resetModules();
  });

  it('the overlay is one empty full-window element of class vl-prismatic', () => {
    const root = mount(<Overlay />);
    expect(root.innerHTML).toBe('<div class="vl-prismatic"></div>');
  });

  it.each([
    ['./main.jsx', 'vl-prismatic'],
    ['./setting.jsx', 'setting-page'],
    ['./update.jsx', 'update-page'],
    ['./accessibility.jsx', 'ov-toolbar'],
  ])(
    '%s renders into the root element',
    async (entry, cls) => {
      await import(/* @vite-ignore */ entry);
      const root = document.getElementById('root');
      expect(root.children.length).toBe(1);
      expect(root.firstElementChild.classList.contains(cls)).toBe(true);
    },
    // A first import transforms the page's whole module graph: slow on a busy machine.
    30_000,
  );

  it.each(['./main.jsx', './setting.jsx', './update.jsx', './accessibility.jsx'])(
    '%s takes the stored language before it renders',
    async (entry) => {
      localStorage.setItem('ombravista-language', 'ja');
      try {
        await import(/* @vite-ignore */ entry);
        const { activeLanguage } = await import('./i18n/index.js');
        expect(activeLanguage()).toBe('ja');
      } finally {
        localStorage.clear();
      }
    },
    30_000,
  );

  it('a document without a root element is an error, not a silent no-op', () => {
    document.body.innerHTML = '';
    expect(() => mount(<Overlay />)).toThrow('the page has no root element');
  });
});
