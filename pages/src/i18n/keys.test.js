// Every text key the pages use exists in every language. The keys are read from the
// sources: the literal keys given to `t(…)` and `translate(…)`, and the tables of keys that
// components look their texts up from. A key built from pieces would escape this reading,
// so none may be built.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { MODE_MESSAGE_KEYS } from '../pages/Overlay.jsx';
import { PROBLEM_TEXTS, SHORTCUT_FIELDS } from '../pages/settings/GeneralTab.jsx';
import { HELP_CARDS } from '../pages/settings/HelpView.jsx';
import { CARD_TEXTS, PRISM_SLIDERS } from '../pages/settings/ScheduleTab.jsx';
import { TABS } from '../pages/settings/SettingsView.jsx';
import { VIEWS } from '../pages/settings/Sidebar.jsx';
import { VIEW_CAPTIONS } from '../pages/settings/TitleBar.jsx';
import { supportedLanguages } from './index.js';

const src = join(dirname(fileURLToPath(import.meta.url)), '..');
const sources = (dir) =>
  readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return name === 'locales' || name === 'test' ? [] : sources(path);
    return /\.jsx?$/.test(name) && !/\.test\.jsx?$/.test(name) ? [path] : [];
  });
const files = sources(src).map((path) => ({ name: relative(src, path), text: readFileSync(path, 'utf8') }));

// Each call of `t(` or `translate(` with what stands between its parentheses (one level of
// nested parentheses allowed).
const CALL = /(?<![\w.])(?:t|translate)\(((?:[^()]|\([^()]*\))*)\)/g;
const calls = files.flatMap(({ name, text }) => [...text.matchAll(CALL)].map((m) => ({ name, args: m[1].trim() })));
// A quoted key that stands alone as an argument or as a branch of a choice.
const literalKeys = (args) => [...args.matchAll(/(?:^|[(?:,]\s*)'([^']*)'/g)].map((m) => m[1]);
// A call whose first argument is its key and whose second is the English default.
const withDefault = (args) => /^'[^']*'\s*,/.test(args);

const modules = import.meta.glob('./locales/*.js', { eager: true });
const tables = Object.fromEntries(
  Object.entries(modules).map(([path, mod]) => [/\.\/locales\/(\w+)\.js$/.exec(path)[1], mod.default]),
);
const codes = supportedLanguages.map((o) => o.code);

// The tables components look their texts up from: where each key stands.
const KEY_TABLES = [
  ['Overlay MODE_MESSAGE_KEYS', [...MODE_MESSAGE_KEYS.values()]],
  ['GeneralTab PROBLEM_TEXTS', Object.values(PROBLEM_TEXTS)],
  ['GeneralTab SHORTCUT_FIELDS', SHORTCUT_FIELDS.flatMap(({ title, hint, placeholder }) => [title, hint, placeholder])],
  ['HelpView HELP_CARDS', HELP_CARDS.flatMap(({ title, text }) => [title, text])],
  ['ScheduleTab CARD_TEXTS', Object.values(CARD_TEXTS).flatMap((texts) => Object.values(texts))],
  ['ScheduleTab PRISM_SLIDERS', PRISM_SLIDERS.map(({ title }) => title)],
  ['SettingsView TABS', TABS.map(({ key }) => key)],
  ['Sidebar VIEWS', VIEWS.map(({ key }) => key)],
  ['TitleBar VIEW_CAPTIONS', Object.values(VIEW_CAPTIONS)],
];

const called = calls.flatMap(({ name, args }) =>
  withDefault(args)
    ? [{ where: name, key: literalKeys(args)[0], fallback: true }]
    : literalKeys(args).map((key) => ({ where: name, key, fallback: false })),
);
const used = [
  ...called,
  ...KEY_TABLES.flatMap(([where, keys]) => keys.map((key) => ({ where, key, fallback: false }))),
];

describe('text keys in use', () => {
  it('are read from the sources and the key tables', () => {
    const keys = new Set(used.map((u) => u.key));
    // A few keys of each kind, so that a reading that finds nothing cannot pass.
    for (const key of [
      'nav_setting',
      'saving',
      'save_shortcut',
      'day_mode_desc',
      'increase_brigtness_hint',
      'theme_light',
    ])
      expect(keys).toContain(key);
  });

  it('are never built from pieces', () => {
    const built = calls.filter(({ args }) => /^`|^'[^']*'\s*\+/.test(args));
    expect(built).toEqual([]);
  });

  it.each(codes)('each has a text in %s, or its English default where the call gives one', (code) => {
    const missing = used
      .filter(({ key, fallback }) => !Object.hasOwn(tables[code], key) && !(fallback && !Object.hasOwn(tables.en, key)))
      .map(({ where, key }) => `${where}: ${key}`);
    expect(missing).toEqual([]);
  });
});
