// The pages' light or dark look: stored under one key by the settings window, read by every
// page that opens, shown through the root element's "data-theme". (public/theme.js sets it
// before a page's first frame.) The native side hears it too, to open windows on its
// background.
import { emitQuietly } from '../shell/ipc.js';

export const THEME_KEY = 'ombravista-theme';
export const DEFAULT_THEME = 'dark';
/** The event that tells the native side the theme the pages show. */
export const THEME_EVENT = 'page-theme';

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

/** Tells the native side the stored theme (the overlay page does as it opens). */
export function announceStoredTheme(storage = globalThis.localStorage) {
  emitQuietly(THEME_EVENT, storedTheme(DEFAULT_THEME, storage));
}

/**
 * Shows and stores `theme`, and tells the native side; a storage that refuses it still
 * leaves the page showing it.
 */
export function storeTheme(theme, storage = globalThis.localStorage) {
  applyTheme(theme);
  emitQuietly(THEME_EVENT, theme);
  try {
    storage.setItem(THEME_KEY, theme);
  } catch {
    // The page still shows the theme chosen.
  }
}
