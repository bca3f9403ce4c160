import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { activeLanguage, initTranslations, translate } from './index.js';
import en from './locales/en.js';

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
  it('holds exactly 90 keys of lower-case words joined by underscores, each with a plain text', () => {
    const keys = Object.keys(en);
    expect(keys).toHaveLength(90);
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
  it.each([
    ['nothing stored', null, 'en'],
    ['an empty text', '', 'en'],
    ['a listed code', 'hi', 'hi'],
    ['an unlisted code, unchanged', 'XX', 'XX'],
    ['a code with a region', 'pt-BR', 'pt-BR'],
  ])('%s gives %j', (_name, stored, code) => {
    if (stored !== null) localStorage.setItem('ombravista-language', stored);
    initTranslations();
    expect(activeLanguage()).toBe(code);
  });
});

describe('translate', () => {
  it('gives the English text with nothing stored, and never the default for a key of the table', () => {
    initTranslations();
    expect(translate('app_name')).toBe('Ombravista');
    expect(translate('nav_help', 'Hilfe?')).toBe('Help');
  });

  it.each(['hi', 'zz', 'de-AT', 'fr_CA', '-', ''])(
    'falls back to the English table for active language %j without a table',
    (code) => {
      localStorage.setItem('ombravista-language', code);
      initTranslations();
      expect(translate('notify_night_message')).toBe('Night Mode Activated');
    },
  );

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
