import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { isAccessibilityEnabled, setAccessibilityEnabled } from './accessibilitySwitch.js';
import { BrightnessMode, levelField, levelForMode, tintForMode } from './modes.js';
import { currentScheduleMode } from './schedule.js';
import { defaultSettings, loadSettings, resetSettings, saveSettings } from './settings.js';
import { normalizeShortcut } from './shortcutKeys.js';
import { announceStoredTheme, storeTheme, THEME_EVENT, THEME_KEY } from './theme.js';
import { hexToRgbText } from './tint.js';
import { installFakes } from '../test/fakes.js';

// Every event sent through the page-side interface, as [event, payload].
const sentEvents = () => ipc.log.filter((e) => e[0] === 'emit').map((e) => [e[1], e[2]]);

const DEFAULT_SHORTCUTS = { increase: 'control+ArrowUp', decrease: 'control+ArrowDown', quit: 'shift+control+KeyQ' };

// 2024-03-05 at hh:mm local time.
const at = (hh, mm) => new Date(2024, 2, 5, hh, mm, 0);

let store;
let ipc;
let removeFakes;
beforeEach(() => {
  ({ storage: store, ipc, remove: removeFakes } = installFakes());
  vi.useFakeTimers();
  vi.setSystemTime(at(12, 0));
});
afterEach(() => {
  vi.useRealTimers();
  removeFakes();
});

describe('defaults', () => {
  it('hold the 21 fields in their stored order', () => {
    expect(Object.entries(defaultSettings)).toEqual([
      ['opacity', 0.5],
      ['color', '#000000'],
      ['increase', 'control+ArrowUp'],
      ['decrease', 'control+ArrowDown'],
      ['quit', 'shift+control+KeyQ'],
      ['prismMode', 'conic'],
      ['isPrismEnabled', true],
      ['prismWidth', 1],
      ['prismSpeed', 5],
      ['prismRadius', 0],
      ['mode', 'standard'],
      ['dayOpacity', 0.35],
      ['dayColor', '#1d1812'],
      ['dayFrom', '08:00'],
      ['dayTo', '16:00'],
      ['canUseDayMode', true],
      ['nightOpacity', 0.5],
      ['nightColor', '#201b0a'],
      ['nightFrom', '19:00'],
      ['nightTo', '04:00'],
      ['canUseNightMode', true],
    ]);
  });

  it('cannot be changed through a loaded record', () => {
    const record = loadSettings();
    record.opacity = 0.9;
    expect(defaultSettings.opacity).toBe(0.5);
    expect(Object.isFrozen(defaultSettings)).toBe(true);
  });

  it('BrightnessMode names the three mode texts', () => {
    expect({ ...BrightnessMode }).toEqual({ Day: 'day', Night: 'night', Standard: 'standard' });
  });
});

describe('loadSettings', () => {
  it.each([
    ['nothing stored', undefined],
    ['the empty text', ''],
    ['{}', '{}'],
    ['null', 'null'],
    ['undefined', 'undefined'],
  ])('%s: a fresh record with the mode of the clock, stored at once as compact JSON', (_name, text) => {
    if (text !== undefined) store.data.set('omvst-cfg', text);
    vi.setSystemTime(at(20, 30));
    const record = loadSettings();
    expect(record).toEqual({ ...defaultSettings, mode: 'night' });
    expect(store.writes).toEqual([['omvst-cfg', JSON.stringify({ ...defaultSettings, mode: 'night' })]]);
    expect(store.data.get('omvst-cfg')).not.toMatch(/\s/);
    expect(sentEvents()).toEqual([['reg-shortcuts', DEFAULT_SHORTCUTS]]);
  });

  it('a stored text that is not JSON gives the defaults in mode "standard" and stays as it is', () => {
    store.data.set('omvst-cfg', '{"opacity":0.8');
    vi.setSystemTime(at(20, 30));
    expect(loadSettings()).toEqual({ ...defaultSettings });
    expect(store.writes).toEqual([]);
    expect(store.data.get('omvst-cfg')).toBe('{"opacity":0.8');
  });

  it('a partial record is completed with the defaults; storage keeps it until the next save', () => {
    store.data.set('omvst-cfg', '{"opacity":0.8}');
    expect(loadSettings()).toEqual({ ...defaultSettings, opacity: 0.8 });
    expect(store.writes).toEqual([]);
    expect(store.data.get('omvst-cfg')).toBe('{"opacity":0.8}');
  });

  it('stored values win whatever their type, null included; unknown keys follow the 21 fields', () => {
    store.data.set('omvst-cfg', '{"extra":1,"mode":null,"opacity":"dim","quit":"alt+KeyX"}');
    const record = loadSettings();
    expect(record.mode).toBeNull();
    expect(record.opacity).toBe('dim');
    expect(Object.keys(record)).toEqual([...Object.keys(defaultSettings), 'extra']);
    expect(sentEvents()).toEqual([['reg-shortcuts', { ...DEFAULT_SHORTCUTS, quit: 'alt+KeyX' }]]);
  });

  it.each([
    ['an array', '[1,2]'],
    ['a number', '7'],
    ['a text', '"opacity"'],
  ])('%s stored contributes no field and is not fresh', (_name, text) => {
    store.data.set('omvst-cfg', text);
    expect(loadSettings()).toEqual({ ...defaultSettings });
    expect(store.writes).toEqual([]);
  });

  it('returns a new object every time', () => {
    expect(loadSettings()).not.toBe(loadSettings());
  });

  it('a failing or missing bridge does not stop the read', async () => {
    ipc.invoke.mockImplementation(() => Promise.reject('Command plugin:event|emit not allowed by ACL'));
    expect(loadSettings().opacity).toBe(0.5);
    delete window.__SHELL_IPC__;
    expect(loadSettings().opacity).toBe(0.5);
    await vi.runAllTimersAsync();
  });
});

describe('saveSettings', () => {
  it('lays the fields over the stored record, writes the whole record and sends the previous shortcuts', () => {
    store.data.set('omvst-cfg', JSON.stringify({ ...defaultSettings, opacity: 0.2 }));
    saveSettings({ increase: 'alt+ArrowUp', newKey: 'x' });
    const stored = JSON.parse(store.data.get('omvst-cfg'));
    expect(stored).toEqual({ ...defaultSettings, opacity: 0.2, increase: 'alt+ArrowUp', newKey: 'x' });
    expect(Object.keys(stored).at(-1)).toBe('newKey');
    expect(sentEvents()).toEqual([['reg-shortcuts', DEFAULT_SHORTCUTS]]);
  });

  it('replaces a stored text that was not JSON with the whole record', () => {
    store.data.set('omvst-cfg', 'garbage');
    saveSettings({ nightOpacity: 0.3 });
    expect(JSON.parse(store.data.get('omvst-cfg'))).toEqual({ ...defaultSettings, nightOpacity: 0.3 });
  });

  it('completes a partial stored record', () => {
    store.data.set('omvst-cfg', '{"opacity":0.8}');
    saveSettings({ dayOpacity: 0.1 });
    expect(JSON.parse(store.data.get('omvst-cfg'))).toEqual({ ...defaultSettings, opacity: 0.8, dayOpacity: 0.1 });
  });
});

describe('resetSettings', () => {
  it('stores and returns the defaults with the mode of the clock and sends the default shortcuts', () => {
    store.data.set('omvst-cfg', JSON.stringify({ ...defaultSettings, quit: 'alt+KeyQ', opacity: 0.9, extra: 1 }));
    vi.setSystemTime(at(9, 0));
    const record = resetSettings();
    expect(record).toEqual({ ...defaultSettings, mode: 'day' });
    expect(JSON.parse(store.data.get('omvst-cfg'))).toEqual({ ...defaultSettings, mode: 'day' });
    expect(sentEvents()).toEqual([['reg-shortcuts', DEFAULT_SHORTCUTS]]);
  });
});

describe('currentScheduleMode', () => {
  const rec = (fields = {}) => ({ ...defaultSettings, ...fields });

  it.each([
    [8, 0, 'day'],
    [15, 59, 'day'],
    [16, 0, 'standard'],
    [18, 59, 'standard'],
    [19, 0, 'night'],
    [23, 59, 'night'],
    [0, 0, 'night'],
    [3, 59, 'night'],
    [4, 0, 'standard'],
    [7, 59, 'standard'],
  ])('default windows at %i:%i give %s', (hh, mm, mode) => {
    vi.setSystemTime(at(hh, mm));
    expect(currentScheduleMode(rec())).toBe(mode);
  });

  it('ignores seconds', () => {
    vi.setSystemTime(new Date(2024, 2, 5, 15, 59, 59, 999));
    expect(currentScheduleMode(rec())).toBe('day');
  });

  it.each([
    [
      'day window past midnight never matches',
      { dayFrom: '22:00', dayTo: '06:00', canUseNightMode: false },
      [0, 3, 6, 12, 22, 23],
      'standard',
    ],
    ['equal day times never match', { dayFrom: '10:00', dayTo: '10:00', canUseNightMode: false }, [10], 'standard'],
    [
      'equal night times never match',
      { nightFrom: '19:00', nightTo: '19:00', canUseDayMode: false },
      [0, 19, 23],
      'standard',
    ],
    ['day switched off is skipped', { canUseDayMode: false }, [8, 12, 15], 'standard'],
    ['night switched off is skipped', { canUseNightMode: false }, [19, 23, 2], 'standard'],
    ['a night window that does not wrap', { nightFrom: '01:00', nightTo: '05:00' }, [1, 4], 'night'],
    ['hours without a leading zero', { dayFrom: '8:00', dayTo: '9:30' }, [8, 9], 'day'],
  ])('%s', (_name, fields, hours, mode) => {
    for (const h of hours) {
      vi.setSystemTime(at(h, 0));
      expect([h, currentScheduleMode(rec(fields))]).toEqual([h, mode]);
    }
  });

  it('day wins where the windows overlap', () => {
    vi.setSystemTime(at(19, 30));
    expect(currentScheduleMode(rec({ dayFrom: '08:00', dayTo: '20:00' }))).toBe('day');
  });

  it('a non-wrapping night ends before its end time', () => {
    vi.setSystemTime(at(5, 0));
    expect(currentScheduleMode(rec({ nightFrom: '01:00', nightTo: '05:00' }))).toBe('standard');
  });

  it.each([
    ['text that is not a time', { dayFrom: 'soon', nightFrom: 'late' }],
    ['a number', { dayFrom: 480, nightFrom: 1140 }],
    ['null', { dayTo: null, nightTo: null }],
    ['no minutes', { dayFrom: '08', nightFrom: '19' }],
  ])('malformed times (%s) match nothing', (_name, fields) => {
    for (const h of [0, 9, 12, 20]) {
      vi.setSystemTime(at(h, 0));
      expect(currentScheduleMode(rec(fields))).toBe('standard');
    }
  });

  it('switches that are not exactly true count as off', () => {
    vi.setSystemTime(at(9, 0));
    expect(currentScheduleMode(rec({ canUseDayMode: 'false', canUseNightMode: 'false' }))).toBe('standard');
  });
});

describe('level and tint of a mode', () => {
  const rec = { ...defaultSettings, mode: 'day', opacity: 0.5, dayOpacity: 0.35, nightOpacity: 0.7 };

  it.each([
    [undefined, 0.35, '#1d1812'],
    [null, 0.35, '#1d1812'],
    ['day', 0.35, '#1d1812'],
    ['night', 0.7, '#201b0a'],
    ['standard', 0.5, '#000000'],
    ['dusk', 0.5, '#000000'],
  ])('mode %s gives level %s and tint %s', (mode, level, tint) => {
    expect(levelForMode(rec, mode)).toBe(level);
    expect(tintForMode(rec, mode)).toBe(tint);
  });

  it.each([
    ['day', 'dayOpacity'],
    ['night', 'nightOpacity'],
    ['standard', 'opacity'],
    ['dusk', 'opacity'],
    [null, 'opacity'],
  ])('the level of mode %s is stored in %s', (mode, field) => {
    expect(levelField(mode)).toBe(field);
  });

  it('a record whose own mode is null uses the standard fields', () => {
    expect(levelForMode({ ...rec, mode: null })).toBe(0.5);
    expect(tintForMode({ ...rec, mode: null })).toBe('#000000');
  });
});

describe('hexToRgbText', () => {
  it.each([
    ['#1d1812', '29,24,18'],
    ['#201b0a', '32,27,10'],
    ['#000000', '0,0,0'],
    ['#ffffff', '255,255,255'],
    ['#FFAA00', '255,170,0'],
    ['', '0,0,0'],
    ['#', '0,0,0'],
    ['#fff', '0,15,255'],
    ['#12zz34', '0,0,18'],
    ['#zz', '0,0,0'],
    ['#0x1f', '0,0,0'],
    ['#1122334455', '51,68,85'],
    ['1d1812', '13,24,18'],
  ])('%j gives %s', (tint, text) => {
    expect(hexToRgbText(tint)).toBe(text);
  });
});

describe('normalizeShortcut', () => {
  it.each([
    ['cmd+up', 'meta+ArrowUp'],
    ['Ctrl+Shift+Q', 'control+shift+KeyQ'],
    ['Shift+Alt+Control+q', 'shift+alt+control+KeyQ'],
    ['Control+F5', 'control+f5'],
    ['Control+1', 'control+Key1'],
    ['Alt+Space', 'alt+Space'],
    ['command+DOWN', 'meta+ArrowDown'],
    ['ctrl+left', 'control+ArrowLeft'],
    ['ctrl+ArrowRight', 'control+ArrowRight'],
    ['shift+enter', 'shift+Enter'],
    ['esc', 'Escape'],
    ['ESCAPE', 'Escape'],
    ['alt+tab', 'alt+Tab'],
    ['ctrl+backspace', 'control+Backspace'],
    ['ctrl+delete', 'control+Delete'],
    ['ctrl+KeyQ', 'control+keyq'],
    ['q+ctrl', 'KeyQ+control'],
    ['ctrl+ctrl', 'control+control'],
    [' ctrl+a', ' ctrl+KeyA'],
    ['ctrl++', 'control++'],
    ['ctrl+.', 'control+Key.'],
  ])('%s -> %s', (text, normal) => {
    expect(normalizeShortcut(text)).toBe(normal);
  });
});

describe('accessibility switch', () => {
  it.each([
    [null, true],
    ['', true],
    ['true', true],
    ['TRUE', true],
    ['ON', true],
    ['1', true],
    ['yes', false],
    ['false', false],
    ['0', false],
    ['off', false],
  ])('stored %j reads as %s', (text, on) => {
    if (text !== null) store.data.set('omvst-accessibility', text);
    expect(isAccessibilityEnabled()).toBe(on);
  });

  it('is written as "true" or "false" and read back', () => {
    setAccessibilityEnabled(false);
    expect(store.data.get('omvst-accessibility')).toBe('false');
    expect(isAccessibilityEnabled()).toBe(false);
    setAccessibilityEnabled(true);
    expect(store.data.get('omvst-accessibility')).toBe('true');
    expect(isAccessibilityEnabled()).toBe(true);
  });
});

describe('the theme the native side hears', () => {
  afterEach(() => document.documentElement.removeAttribute('data-theme'));

  it.each([
    // stored text (null: nothing), announced
    [null, 'dark'],
    ['', 'dark'],
    ['light', 'light'],
    ['dark', 'dark'],
  ])('with %j stored, the overlay page announces %s', (stored, announced) => {
    if (stored !== null) store.setItem(THEME_KEY, stored);
    announceStoredTheme(store);
    expect(sentEvents()).toEqual([[THEME_EVENT, announced]]);
  });

  it('a theme stored by the settings window is shown, stored and announced', () => {
    storeTheme('light', store);
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
    expect(store.getItem(THEME_KEY)).toBe('light');
    expect(sentEvents()).toEqual([[THEME_EVENT, 'light']]);
  });
});
