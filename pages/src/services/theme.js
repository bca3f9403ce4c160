// The pages' light or dark look: stored under one key by the settings window, read by every
// page that opens, shown through the root element's "data-theme".

export const THEME_KEY = 'ombravista-theme';
export const DEFAULT_THEME = 'dark';

/**
 * The stored theme, or `fallback` when nothing (or an empty text) is stored or the storage
 * cannot be read.
 */
export function storedTheme(fallback = DEFAULT_THEME, storage = globalThis.localStorage) {
  let stored;
  try {
    stored = storage?.getItem(THEME_KEY) ?? null;
  } catch {
    stored = null;
  }
  return stored === null || stored === '' ? fallback : stored;
}

/** Shows the page in `theme`: the shared styles switch their colours on this attribute. */
export function applyTheme(theme, doc = globalThis.document) {
  doc.documentElement.setAttribute('data-theme', theme);
}

/** Shows the page in its stored theme; done once, when the page opens. */
export function applyStoredTheme(storage = globalThis.localStorage, doc = globalThis.document) {
  applyTheme(storedTheme(DEFAULT_THEME, storage), doc);
}

/** Shows and stores `theme`; a storage that refuses it still leaves the page showing it. */
export function storeTheme(theme, storage = globalThis.localStorage) {
  applyTheme(theme);
  try {
    storage.setItem(THEME_KEY, theme);
  } catch {
    // The page still shows the theme chosen.
  }
}
