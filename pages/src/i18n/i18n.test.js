import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  activeLanguage,
  currentLanguageOption,
  initTranslations,
  LANGUAGE_CHANGE_DELAY_MS,
  pendingLanguage,
  selectLanguage,
  subscribeLanguage,
  supportedLanguages,
  translate,
} from './index.js';
import { fakeStorage } from '../test/fakes.js';
import en from './locales/en.js';
import hi from './locales/hi.js';
import de from './locales/de.js';
import pt from './locales/pt.js';
import zh from './locales/zh.js';

const KEYS_WITHOUT_TABLE_TEXT = [
  'theme_light',
  'theme_dark',
  'update_force_title',
  'update_force_desc',
  'update_release_notes',
  'update_download_rrror',
  'update_install_rrror',
  'btn_later',
  'btn_close_application',
  'btn_close',
];

beforeEach(() => localStorage.clear());
afterEach(() => {
  localStorage.clear();
  initTranslations();
});

describe('English table', () => {
  it('holds exactly 93 keys of lower-case words joined by underscores, each with a plain text', () => {
    const keys = Object.keys(en);
    expect(keys).toHaveLength(93);
    for (const key of keys) {
      expect(key).toMatch(/^[a-z]+(_[a-z]+)*$/);
      expect(typeof en[key]).toBe('string');
      expect(en[key].length).toBeGreaterThan(0);
      expect(en[key]).not.toMatch(/[<{}]|\u2026/);
    }
  });

  it('keeps the identifiers as they are spelled, misspellings included', () => {
    expect(Object.keys(en)).toEqual(
      expect.arrayContaining(['increase_brigtness_title', 'decrease_brigtness_hint', 'realease_notes']),
    );
  });

  it('has no text for the keys whose English default the pages pass', () => {
    for (const key of KEYS_WITHOUT_TABLE_TEXT) expect(Object.hasOwn(en, key)).toBe(false);
  });

  it.each([
    ['app_name', 'Ombravista'],
    ['tagline', 'Virtual Brightness Control'],
    ['notify_day_message', 'Day Mode Activated'],
    ['notify_night_message', 'Night Mode Activated'],
    ['notify_standard_message', 'Standard Mode Activated'],
    ['saving', 'Saving...'],
    ['btn_update_now', 'Update Now'],
    ['restore_default', 'Reset Default'],
  ])('%s reads %j', (key, text) => {
    expect(en[key]).toBe(text);
  });

  it('names the product in the help texts as in app_name', () => {
    expect(en.help_intro_desc.startsWith(`${en.app_name} is `)).toBe(true);
    expect(en.help_discovery_desc).toContain(`of ${en.app_name},`);
  });
});

describe('choice of language at load', () => {
  // Stored value -> active language -> the table whose texts the page shows (nav_help).
  it.each([
    ['nothing stored', null, 'en', en],
    ['an empty text', '', 'en', en],
    ['a listed code', 'hi', 'hi', hi],
    ['another listed code', 'pt', 'pt', pt],
    ['a listed code with a region', 'pt-BR', 'pt-BR', pt],
    ['a listed code with an underscore region', 'zh_CN', 'zh_CN', zh],
    ['English with a region', 'en-US', 'en-US', en],
    ['a listed code in capitals, unchanged', 'HI', 'HI', en],
    ['a region after a capitalised code', 'Pt-BR', 'Pt-BR', en],
    ['an unlisted code, unchanged', 'xx', 'xx', en],
    ['an unlisted code with a region', 'xx-YY', 'xx-YY', en],
    ['a code with a space before it', ' hi', ' hi', en],
    ['a lone hyphen', '-', '-', en],
    ['a name of a table property', 'constructor', 'constructor', en],
  ])('%s (%j) gives %j', (_name, stored, code, table) => {
    if (stored !== null) localStorage.setItem('ombravista-language', stored);
    initTranslations();
    expect(activeLanguage()).toBe(code);
    expect(document.documentElement.lang).toBe(code);
    expect(translate('nav_help', 'Help?')).toBe(table.nav_help);
    expect(translate('notify_night_message')).toBe(table.notify_night_message);
  });

  it.each([
    [null, 'en', ['GB', 'English', 'English']],
    ['hi', 'hi', ['IN', 'Hindi', '\u0939\u093f\u0928\u094d\u0926\u0940']],
    ['ar', 'ar', ['SA', 'Arabic', '\u0627\u0644\u0639\u0631\u0628\u064a\u0629']],
    ['pt-BR', 'en', ['GB', 'English', 'English']],
    ['xx', 'en', ['GB', 'English', 'English']],
    ['HI', 'en', ['GB', 'English', 'English']],
  ])('with %j stored the closed selector shows the %s row', (stored, row, shown) => {
    if (stored !== null) localStorage.setItem('ombravista-language', stored);
    initTranslations();
    const option = currentLanguageOption();
    expect(option.code).toBe(row);
    expect([option.flagCode, option.name, option.native]).toEqual(shown);
  });

  it('leaves the stored value as it is, whatever it names', () => {
    localStorage.setItem('ombravista-language', 'xx-YY');
    initTranslations();
    expect(localStorage.getItem('ombravista-language')).toBe('xx-YY');
  });

  it('reads English when the storage cannot be read', () => {
    vi.stubGlobal('localStorage', {
      getItem() {
        throw new Error('denied');
      },
    });
    try {
      initTranslations();
      expect(activeLanguage()).toBe('en');
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe('translate', () => {
  it('gives the English text with nothing stored, and never the default for a key of the table', () => {
    initTranslations();
    expect(translate('app_name')).toBe('Ombravista');
    expect(translate('nav_help', 'Hilfe?')).toBe('Help');
  });

  it('gives the English default of a key no table has, in every language', () => {
    for (const { code } of supportedLanguages) {
      localStorage.setItem('ombravista-language', code);
      initTranslations();
      expect(translate('theme_light', 'Light'), code).toBe('Light');
      expect(translate('btn_close_application', 'Close Application'), code).toBe('Close Application');
    }
  });

  it('gives the default for a key no table has, else the key itself', () => {
    initTranslations();
    expect(translate('btn_close', 'Close')).toBe('Close');
    expect(translate('theme_light', 'Light')).toBe('Light');
    expect(translate('no_such_key')).toBe('no_such_key');
    expect(translate('no_such_key', '')).toBe('');
  });

  it('looks keys up whole, never as a path or an inherited property', () => {
    initTranslations();
    expect(translate('constructor')).toBe('constructor');
    expect(translate('toString', 'x')).toBe('x');
    expect(translate('app_name.length')).toBe('app_name.length');
  });

  it('inserts nothing into the texts', () => {
    initTranslations();
    expect(translate('{{app_name}}')).toBe('{{app_name}}');
  });
});

describe('change of language', () => {
  let storage;
  beforeEach(() => {
    vi.useFakeTimers();
    storage = fakeStorage();
    vi.stubGlobal('localStorage', storage);
    initTranslations();
  });
  afterEach(() => {
    vi.clearAllTimers();
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('shows the spinner marker for 400 ms, then switches the page and only then stores the code', () => {
    expect(LANGUAGE_CHANGE_DELAY_MS).toBe(400);
    selectLanguage('hi');
    expect(pendingLanguage()).toBe('lang');
    vi.advanceTimersByTime(399);
    expect([activeLanguage(), pendingLanguage(), translate('nav_help')]).toEqual(['en', 'lang', 'Help']);
    expect(document.documentElement.lang).toBe('en');
    expect(storage.writes).toEqual([]);
    vi.advanceTimersByTime(1);
    expect([activeLanguage(), pendingLanguage(), translate('nav_help')]).toEqual(['hi', '', hi.nav_help]);
    expect(document.documentElement.lang).toBe('hi');
    expect(storage.writes).toEqual([['ombravista-language', 'hi']]);
    expect(currentLanguageOption().code).toBe('hi');
  });

  it.each([
    ['ja', 'ja'],
    ['xx', 'en'],
    ['', 'en'],
  ])('the selector row of code %j is that of %s', (code, row) => {
    expect(currentLanguageOption(code).code).toBe(row);
  });

  it('tells the subscribers when the marker is set and when the language has changed', () => {
    const seen = [];
    const stop = subscribeLanguage(() => seen.push([activeLanguage(), pendingLanguage()]));
    selectLanguage('de');
    vi.advanceTimersByTime(400);
    stop();
    selectLanguage('hi');
    vi.advanceTimersByTime(400);
    expect(seen).toEqual([
      ['en', 'lang'],
      ['de', ''],
    ]);
  });

  it('of two quick choices applies the later one last, and that one stays', () => {
    selectLanguage('hi');
    vi.advanceTimersByTime(150);
    selectLanguage('de');
    vi.advanceTimersByTime(250);
    expect(activeLanguage()).toBe('hi');
    vi.advanceTimersByTime(150);
    expect([activeLanguage(), pendingLanguage(), translate('nav_help')]).toEqual(['de', '', de.nav_help]);
    expect(storage.writes.map(([, v]) => v)).toEqual(['hi', 'de']);
    expect(storage.getItem('ombravista-language')).toBe('de');
  });

  it('changes nothing when the page goes away before the delay ends', () => {
    storage.setItem('ombravista-language', 'pt');
    initTranslations();
    selectLanguage('hi');
    vi.advanceTimersByTime(399);
    // The window closes: its page and timers are gone.
    vi.clearAllTimers();
    expect(storage.getItem('ombravista-language')).toBe('pt');
    initTranslations(); // a page loaded later
    expect(activeLanguage()).toBe('pt');
  });

  it('stores the same code again when the active language is chosen, and changes no text', () => {
    storage.setItem('ombravista-language', 'hi');
    initTranslations();
    storage.writes.length = 0;
    selectLanguage('hi');
    expect(translate('nav_help')).toBe(hi.nav_help);
    vi.advanceTimersByTime(400);
    expect([activeLanguage(), translate('nav_help')]).toEqual(['hi', hi.nav_help]);
    expect(storage.writes).toEqual([['ombravista-language', 'hi']]);
  });

  it('still switches the page when the storage refuses the write', () => {
    storage.setItem = () => {
      throw new Error('quota');
    };
    selectLanguage('de');
    vi.advanceTimersByTime(400);
    expect([activeLanguage(), pendingLanguage()]).toEqual(['de', '']);
  });
});
