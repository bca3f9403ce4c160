import { afterEach, describe, expect, it } from 'vitest';
import { initTranslations, supportedLanguages, translate } from './index.js';

const modules = import.meta.glob('./locales/*.js', { eager: true });
const tables = Object.fromEntries(
  Object.entries(modules).map(([path, mod]) => [/\.\/locales\/(\w+)\.js$/.exec(path)[1], mod.default]),
);
const en = tables.en;
const codes = supportedLanguages.map((o) => o.code);
const others = codes.filter((c) => c !== 'en');
const KEYS = Object.keys(en);

// Texts that read as in English because that is the word the language uses in that place.
const SAME_AS_ENGLISH = {
  de: {
    about_version: 'German says "Version"',
    desktop: 'German says "Desktop" for the desktop edition',
    standard: 'German says "Standard" for the standard mode',
  },
  fr: {
    about_version: 'French says "Version"',
    about_contact: 'French says "Contact"',
    standard: 'French says "Standard" for the standard mode',
  },
  es: { setting_tab_general: 'Spanish says "General"' },
};
// The same text in every language.
const FIXED_KEYS = ['app_name', 'about_contact_text'];

// The script every letter of a language's texts belongs to (the product name and the
// contact address aside).
const SCRIPT = {
  en: /\p{scx=Latn}/u,
  es: /\p{scx=Latn}/u,
  fr: /\p{scx=Latn}/u,
  de: /\p{scx=Latn}/u,
  pt: /\p{scx=Latn}/u,
  hi: /\p{scx=Deva}/u,
  mr: /\p{scx=Deva}/u,
  kn: /\p{scx=Knda}/u,
  te: /\p{scx=Telu}/u,
  ta: /\p{scx=Taml}/u,
  ml: /\p{scx=Mlym}/u,
  gu: /\p{scx=Gujr}/u,
  bn: /\p{scx=Beng}/u,
  pa: /\p{scx=Guru}/u,
  or: /\p{scx=Orya}/u,
  zh: /\p{scx=Hani}/u,
  ja: /[\p{scx=Hira}\p{scx=Kana}\p{scx=Hani}]/u,
  ko: /\p{scx=Hang}/u,
  ar: /\p{scx=Arab}/u,
  ru: /\p{scx=Cyrl}/u,
};

// The scripts whose texts hold U+200C, and the virama it follows in each.
const ZWNJ_VIRAMA = { kn: '\u0ccd', te: '\u0c4d', ml: '\u0d4d', or: '\u0b4d' };

const withoutProductName = (text) => text.replaceAll(en.app_name, '');

afterEach(() => {
  localStorage.clear();
  initTranslations();
});

describe('text tables', () => {
  it('exist for exactly the codes of the language table', () => {
    expect(Object.keys(tables).sort()).toEqual([...codes].sort());
  });

  it.each(others)('%s holds exactly the English keys', (code) => {
    expect(Object.keys(tables[code]).sort()).toEqual([...KEYS].sort());
  });

  it.each(codes)('%s is what translate shows when it is the stored language', (code) => {
    localStorage.setItem('ombravista-language', code);
    initTranslations();
    for (const key of KEYS) expect(translate(key, 'default'), key).toBe(tables[code][key]);
  });

  it.each(codes)('%s has plain texts: not empty, trimmed, no markup, placeholder or ellipsis sign', (code) => {
    for (const [key, text] of Object.entries(tables[code])) {
      expect(typeof text, key).toBe('string');
      expect(text.trim(), key).not.toBe('');
      expect(text, key).toBe(text.trim());
      expect(text, key).not.toMatch(/ {2}|[<>{}]\w|\w[<>{}]|\u2026|[\n\t]/);
    }
  });

  it.each(others)('%s differs from English except where English is the right word', (code) => {
    const allowed = SAME_AS_ENGLISH[code] ?? {};
    const same = KEYS.filter((k) => !FIXED_KEYS.includes(k) && tables[code][k] === en[k]);
    expect(same.sort()).toEqual(Object.keys(allowed).sort());
  });

  it.each(codes)('%s names the product "Ombravista" in Latin letters and keeps the contact address', (code) => {
    const t = tables[code];
    expect(t.app_name).toBe('Ombravista');
    expect(t.about_contact_text).toBe(en.about_contact_text);
    expect(t.help_intro_desc).toContain('Ombravista');
    expect(t.help_discovery_desc).toContain('Ombravista');
  });

  it.each(codes)('%s writes every letter in its own script', (code) => {
    for (const key of KEYS) {
      if (FIXED_KEYS.includes(key)) continue;
      const text = withoutProductName(tables[code][key]);
      const foreign = [...text].filter((ch) => /[\p{L}\p{M}]/u.test(ch) && !SCRIPT[code].test(ch));
      expect(foreign.join(''), key).toBe('');
      expect(SCRIPT[code].test(text), key).toBe(true);
    }
  });

  it.each(codes)('%s ends with three full stops wherever English does', (code) => {
    for (const key of KEYS) {
      expect(tables[code][key].endsWith('...'), key).toBe(en[key].endsWith('...'));
    }
  });

  it.each(codes)('%s gives the three shortcut fields one hint and one empty-field text, as English does', (code) => {
    const t = tables[code];
    expect(new Set([t.increase_brigtness_hint, t.decrease_brigtness_hint, t.quit_application_hint]).size).toBe(1);
    expect(
      new Set([t.increase_brigtness_placeholder, t.decrease_brigtness_placeholder, t.quit_application_placeholder])
        .size,
    ).toBe(1);
  });

  it('holds U+200C only in Kannada, Telugu, Malayalam and Odia, each time after a virama and inside a word', () => {
    for (const code of codes) {
      const texts = Object.values(tables[code]);
      const virama = ZWNJ_VIRAMA[code];
      if (!virama) {
        expect(
          texts.some((t) => /[\u200c\u200d]/.test(t)),
          code,
        ).toBe(false);
        continue;
      }
      const uses = texts.flatMap((t) => [...t.matchAll(/(.)\u200c(.)/gsu)]);
      expect(uses.length, code).toBeGreaterThan(0);
      for (const [, before, after] of uses) {
        expect(before, code).toBe(virama);
        expect(SCRIPT[code].test(after), code).toBe(true);
      }
      // Never at the start or end of a text, never doubled, never next to a space.
      expect(
        texts.some((t) => /^\u200c|\u200c$|\u200c\u200c|\s\u200c|\u200c\s/.test(t)),
        code,
      ).toBe(false);
    }
  });

  it('shows a text holding U+200C unchanged', () => {
    localStorage.setItem('ombravista-language', 'kn');
    initTranslations();
    expect(translate('settings_shortcuts')).toBe(
      '\u0cb6\u0cbe\u0cb0\u0ccd\u0c9f\u0ccd\u200c\u0c95\u0c9f\u0ccd\u200c\u0c97\u0cb3\u0cc1',
    );
  });
});
