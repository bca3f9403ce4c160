// The pages' texts: one flat table per language, looked up by text key. Each page picks
// its language once, when it loads, from the code stored under "ombravista-language".
import en from './locales/en.js';
import hi from './locales/hi.js';
import mr from './locales/mr.js';
import kn from './locales/kn.js';
import te from './locales/te.js';
import ta from './locales/ta.js';
import ml from './locales/ml.js';
import gu from './locales/gu.js';
import bn from './locales/bn.js';
import pa from './locales/pa.js';
import or from './locales/or.js';
import es from './locales/es.js';
import fr from './locales/fr.js';
import de from './locales/de.js';
import pt from './locales/pt.js';
import zh from './locales/zh.js';
import ja from './locales/ja.js';
import ko from './locales/ko.js';
import ar from './locales/ar.js';
import ru from './locales/ru.js';

export const LANGUAGE_KEY = 'ombravista-language';
export const FALLBACK_LANGUAGE = 'en';

// Text tables by language code, all present from the start. English is the reference and
// the fallback; every table holds the same keys.
// prettier-ignore
const tables = Object.freeze({
  en, hi, mr, kn, te, ta, ml, gu, bn, pa, or, es, fr, de, pt, zh, ja, ko, ar, ru,
});

let active = FALLBACK_LANGUAGE;
// "lang" while a change of language waits for its delay, else empty.
let pending = '';
const subscribers = new Set();

/** Delay between a choice in the language list and the change of language. */
export const LANGUAGE_CHANGE_DELAY_MS = 400;

/**
 * The rows of the language selector, in this order. The names are fixed texts: they do
 * not change with the active language.
 * @typedef {{code: string, flagCode: string, name: string, native: string}} LanguageOption
 * @type {ReadonlyArray<Readonly<LanguageOption>>}
 */
export const supportedLanguages = Object.freeze(
  [
    ['en', 'GB', 'English', 'English'],
    ['hi', 'IN', 'Hindi', '\u0939\u093f\u0928\u094d\u0926\u0940'],
    ['mr', 'IN', 'Marathi', '\u092e\u0930\u093e\u0920\u0940'],
    ['kn', 'IN', 'Kannada', '\u0c95\u0ca8\u0ccd\u0ca8\u0ca1'],
    ['te', 'IN', 'Telugu', '\u0c24\u0c46\u0c32\u0c41\u0c17\u0c41'],
    ['ta', 'IN', 'Tamil', '\u0ba4\u0bae\u0bbf\u0bb4\u0bcd'],
    ['ml', 'IN', 'Malayalam', '\u0d2e\u0d32\u0d2f\u0d3e\u0d33\u0d02'],
    ['gu', 'IN', 'Gujarati', '\u0a97\u0ac1\u0a9c\u0ab0\u0abe\u0aa4\u0ac0'],
    ['bn', 'IN', 'Bengali', '\u09ac\u09be\u0982\u09b2\u09be'],
    ['pa', 'IN', 'Punjabi', '\u0a2a\u0a70\u0a1c\u0a3e\u0a2c\u0a40'],
    ['or', 'IN', 'Odia', '\u0b13\u0b21\u0b3c\u0b3f\u0b06'],
    ['es', 'ES', 'Spanish', 'Espa\u00f1ol'],
    ['fr', 'FR', 'French', 'Fran\u00e7ais'],
    ['de', 'DE', 'German', 'Deutsch'],
    ['pt', 'BR', 'Portuguese', 'Portugu\u00eas'],
    ['zh', 'CN', 'Chinese', '\u4e2d\u6587'],
    ['ja', 'JP', 'Japanese', '\u65e5\u672c\u8a9e'],
    ['ko', 'KR', 'Korean', '\ud55c\uad6d\uc5b4'],
    ['ar', 'SA', 'Arabic', '\u0627\u0644\u0639\u0631\u0628\u064a\u0629'],
    ['ru', 'RU', 'Russian', '\u0420\u0443\u0441\u0441\u043a\u0438\u0439'],
  ].map(([code, flagCode, name, native]) => Object.freeze({ code, flagCode, name, native })),
);

/** The address of a row's flag image among the embedded files ("./flags/in.png"). */
export function flagImage(option) {
  return `./flags/${option.flagCode.toLowerCase()}.png`;
}

/** The row shown in the closed selector: that of `code` (the active language), else the first. */
export function currentLanguageOption(code = active) {
  return supportedLanguages.find((o) => o.code === code) ?? supportedLanguages[0];
}

function changed() {
  // Screen readers and the engine's hyphenation and fonts follow the document's language.
  const root = globalThis.document?.documentElement;
  if (root && root.lang !== active) root.lang = active;
  for (const fn of [...subscribers]) fn();
}

/**
 * Calls `fn` after every change of the active language or of the pending marker. Returns
 * the function that stops it.
 */
export function subscribeLanguage(fn) {
  subscribers.add(fn);
  return () => subscribers.delete(fn);
}

/** "lang" while a chosen language waits for its delay, else the empty text. */
export function pendingLanguage() {
  return pending;
}

/**
 * Switches the page to `code` after the delay and only then stores it for the pages
 * loaded later. Every call starts its own timer: of two quick choices the later one is
 * applied last and stays. Other open pages are not told.
 */
export function selectLanguage(code) {
  pending = 'lang';
  changed();
  setTimeout(() => {
    active = String(code);
    try {
      globalThis.localStorage?.setItem(LANGUAGE_KEY, active);
    } catch {
      // Storage refused the write: the page still shows the language chosen.
    }
    pending = '';
    changed();
  }, LANGUAGE_CHANGE_DELAY_MS);
}

const own = (object, key) => Object.prototype.hasOwnProperty.call(object, key);

/**
 * Sets the page's active language from local storage: the stored code as it is, English
 * when nothing (or an empty text) is stored. Neither the system's nor the web view's
 * language is consulted.
 */
export function initTranslations() {
  let stored;
  try {
    stored = globalThis.localStorage?.getItem(LANGUAGE_KEY) ?? null;
  } catch {
    stored = null;
  }
  active = stored === null || stored === '' ? FALLBACK_LANGUAGE : stored;
  pending = '';
  changed();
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
 * The text of `key` in `language`, else in English, else `fallback` when given, else the
 * key itself. Texts are shown as they are: nothing is inserted into them.
 * @param {string} language
 * @param {string} key
 * @param {string} [fallback]
 */
export function textIn(language, key, fallback) {
  const table = tableFor(language);
  if (table && own(table, key)) return table[key];
  if (own(tables[FALLBACK_LANGUAGE], key)) return tables[FALLBACK_LANGUAGE][key];
  if (fallback !== undefined) return fallback;
  return key;
}

/**
 * The text of `key` in the active language (see `textIn`), for what is not drawn by a
 * component: a component takes `t` from `useLanguage()` so that a change of language
 * draws it again.
 * @param {string} key
 * @param {string} [fallback]
 */
export function translate(key, fallback) {
  return textIn(active, key, fallback);
}
