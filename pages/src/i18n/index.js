// The pages' texts: one flat table per language, looked up by text key. Each page picks
// its language once, when it loads, from the code stored under "ombravista-language".
import en from './locales/en.js';

export const LANGUAGE_KEY = 'ombravista-language';
export const FALLBACK_LANGUAGE = 'en';

// Text tables by language code. English is the reference and the fallback; every table
// holds the same keys.
const tables = { en };

let active = FALLBACK_LANGUAGE;

const own = (object, key) => Object.prototype.hasOwnProperty.call(object, key);

/**
 * Sets the page's active language from local storage: the stored code as it is, English
 * when nothing (or an empty text) is stored. Neither the system's nor the web view's
 * language is consulted.
 */
export function initTranslations() {
  let stored = null;
  try {
    stored = globalThis.localStorage?.getItem(LANGUAGE_KEY) ?? null;
  } catch {
    stored = null;
  }
  active = stored === null || stored === '' ? FALLBACK_LANGUAGE : stored;
}

/** The page's current language code. */
export function activeLanguage() {
  return active;
}

// The table of a code; "pt-BR" or "pt_BR" falls back to "pt" when no table has the whole code.
function tableFor(code) {
  if (own(tables, code)) return tables[code];
  const cut = code.search(/[-_]/);
  if (cut >= 0) {
    const base = code.slice(0, cut);
    if (own(tables, base)) return tables[base];
  }
  return undefined;
}

/**
 * The text of `key` in the active language, else in English, else `fallback` when given,
 * else the key itself. Texts are shown as they are: nothing is inserted into them.
 * @param {string} key
 * @param {string} [fallback]
 */
export function translate(key, fallback) {
  const table = tableFor(active);
  if (table && own(table, key)) return table[key];
  if (own(tables[FALLBACK_LANGUAGE], key)) return tables[FALLBACK_LANGUAGE][key];
  if (fallback !== undefined) return fallback;
  return key;
}
