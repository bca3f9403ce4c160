import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultSettings } from '../services/helperService.js';
import { Overlay, borderPayload, percentOf, ringSize, showToast, stepForShortcut } from './Overlay.jsx';

const DAY_GLYPH = '\u{1F506}';
const NIGHT_GLYPH = '\u23FE';
const STANDARD_GLYPH = '\u{1F324}';

// A local storage over a map that records its writes.
function fakeStorage() {
  const data = new Map();
  return {
    data,
    writes: [],
    getItem: (k) => (data.has(k) ? data.get(k) : null),
    setItem(k, v) {
      this.writes.push([k, String(v)]);
      data.set(k, String(v));
    },
    removeItem: (k) => data.delete(k),
  };
}

// A stand-in for the shell's injected bridge: records commands and sent events in one log,
// keeps listeners, delivers events to them; "notify" answers from `notifyAnswer`.
function fakeBridge() {
  const log = [];
  const listeners = new Map();
  let nextId = 1;
  const ipc = {
    log,
    listeners,
    notifyAnswer: () => Promise.resolve(null),
    invoke: vi.fn((cmd, args) => {
      if (cmd === 'plugin:event|emit') log.push(['emit', args.event, args.payload]);
      else log.push(['invoke', cmd, args]);
      if (cmd === 'notify') return ipc.notifyAnswer();
      return Promise.resolve(null);
    }),
    listen: vi.fn((event, fn) => {
      const id = nextId++;
      listeners.set(id, { event, fn });
      return Promise.resolve(id);
    }),
    unlisten: vi.fn((event, id) => {
      listeners.delete(id);
      return Promise.resolve();
    }),
    deliver(event, payload) {
      for (const [id, l] of [...listeners]) if (l.event === event) l.fn({ event, id, payload });
    },
    sent: (event) => log.filter((e) => e[0] === 'emit' && e[1] === event).map((e) => e[2]),
    invoked: (cmd) => log.filter((e) => e[0] === 'invoke' && e[1] === cmd).map((e) => e[2]),
  };
  return ipc;
}

const at = (hh, mm, ss = 0) => new Date(2024, 2, 5, hh, mm, ss);
const tick = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};
// Lets promises settle, renders and effects run, and `ms` of fake time pass.
const pass = (ms = 0) =>
  act(async () => {
    await tick();
    await vi.advanceTimersByTimeAsync(ms);
    await tick();
  });

let store;
let ipc;
let root;

// Starts the page over a stored record (none when `fields` is null) at the given time and
// lets it settle, short of its first schedule check.
async function start(fields, time = at(17, 0)) {
  vi.setSystemTime(time);
  if (fields) store.data.set('omvst-cfg', JSON.stringify({ ...defaultSettings, ...fields }));
  await act(() => {
    render(<Overlay />, root);
  });
  await pass(0);
}

const stored = () => JSON.parse(store.data.get('omvst-cfg'));
// The body's background as rgba(r,g,b,a); the style engine writes an opaque one as rgb().
const background = () =>
  document.body.style.background.replace(/\s+/g, '').replace(/^rgb\(([^)]*)\)$/, 'rgba($1,1)');
const deliver = (event, payload) =>
  act(async () => {
    ipc.deliver(event, payload);
    await tick();
  });

beforeEach(() => {
  vi.useFakeTimers();
  store = fakeStorage();
  vi.stubGlobal('localStorage', store);
  ipc = fakeBridge();
  window.__SHELL_IPC__ = ipc;
  document.head.innerHTML = '';
  document.body.innerHTML = '<div id="root"></div>';
  document.body.removeAttribute('style');
  root = document.getElementById('root');
});
afterEach(async () => {
  await act(() => render(null, root));
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete window.__SHELL_IPC__;
  document.body.innerHTML = '';
});

describe('start', () => {
  it('reads the record once, listens in order, adds the toast styles and sends reg-shortcuts', async () => {
    await start({ quit: 'alt+KeyX' });
    expect(ipc.listen.mock.calls.map((c) => c[0])).toEqual([
      'shortcut-triggered',
      'accessibility-opacity',
      'trayicon-opacity',
      'config-changed',
      'sync-shortcuts',
    ]);
    const reg = ipc.sent('reg-shortcuts');
    // The read of the record sends the three texts; the page then sends its whole record.
    expect(reg).toEqual([
      { increase: 'control+ArrowUp', decrease: 'control+ArrowDown', quit: 'alt+KeyX' },
      { ...defaultSettings, quit: 'alt+KeyX' },
    ]);
    expect(document.querySelectorAll('#vl-notification-styles')).toHaveLength(1);
    await pass(30_000);
    expect(ipc.sent('reg-shortcuts')).toHaveLength(2);
  });

  it('leaves an existing toast style element alone', async () => {
    const own = document.createElement('style');
    own.id = 'vl-notification-styles';
    own.textContent = '/* mine */';
    document.head.appendChild(own);
    await start(null);
    expect(document.querySelectorAll('#vl-notification-styles')).toHaveLength(1);
    expect(document.getElementById('vl-notification-styles').textContent).toBe('/* mine */');
  });

  it('a fresh record gets the mode of the clock and is painted in it', async () => {
    await start(null, at(12, 0));
    expect(stored().mode).toBe('day');
    expect(background()).toBe('rgba(29,24,18,0.35)');
  });

  it('goes on listening when one listener is refused', async () => {
    ipc.listen.mockImplementationOnce(() => Promise.reject('Command plugin:event|listen not allowed by ACL'));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await start({ mode: 'standard', opacity: 0.5 });
    expect(ipc.listen).toHaveBeenCalledTimes(5);
    await deliver('trayicon-opacity', 0.2);
    expect(stored().opacity).toBe(0.2);
  });
});

describe('painting', () => {
  it.each([
    ['standard', { mode: 'standard', opacity: 0.5, color: '#000000' }, 'rgba(0,0,0,0.5)', 50, STANDARD_GLYPH],
    ['day', { mode: 'day', dayOpacity: 0.35, dayColor: '#1d1812' }, 'rgba(29,24,18,0.35)', 35, DAY_GLYPH],
    ['night', { mode: 'night', nightOpacity: 0.5, nightColor: '#201b0a' }, 'rgba(32,27,10,0.5)', 50, NIGHT_GLYPH],
    ['an unknown mode', { mode: 'dusk', opacity: 0.285, color: '#0a0b0c' }, 'rgba(10,11,12,0.285)', 28, ''],
  ])('mode %s paints the body in its tint and level and shows its percentage', async (_n, fields, bg, pct, glyph) => {
    // A time at which the schedule agrees with the stored mode, or no schedule at all.
    const time = { day: at(9, 0), night: at(22, 0) }[fields.mode] ?? at(17, 0);
    await start({ canUseDayMode: fields.mode === 'day', canUseNightMode: fields.mode === 'night', ...fields }, time);
    await pass(100);
    expect(background()).toBe(bg);
    const branding = root.querySelector('.prismatic-branding');
    expect(branding.querySelector('.ascii-icon').textContent).toBe(glyph);
    expect(branding.lastElementChild.textContent).toBe(String(pct));
    expect(branding.textContent).toBe(`Ombravista${glyph}${pct}`);
  });

  it('a level that cannot be applied leaves the previous background', async () => {
    await start({ mode: 'standard', opacity: 0.4 });
    expect(background()).toBe('rgba(0,0,0,0.4)');
    await deliver('trayicon-opacity', 'dark');
    await pass(0);
    expect(background()).toBe('rgba(0,0,0,0.4)');
  });

  it('tells the native side each tint it paints, once per change', async () => {
    await start({ mode: 'standard', opacity: 0.4, color: '#0a0b0c' }, at(17, 0));
    await pass(400);
    expect(ipc.sent('overlay-tint')).toEqual([{ rgb: '10,11,12', level: 0.4 }]);
    await deliver('trayicon-opacity', 0.3);
    await pass(0);
    expect(ipc.sent('overlay-tint')).toEqual([
      { rgb: '10,11,12', level: 0.4 },
      { rgb: '10,11,12', level: 0.3 },
    ]);
  });

  it('halves of a percent round upwards', () => {
    expect([0.005, 0.125, 0.5, 0.994, 1].map(percentOf)).toEqual([1, 13, 50, 99, 100]);
  });
});

describe('shortcut reports', () => {
  const shortcuts = { increase: 'control+ArrowUp', decrease: 'control+ArrowDown', quit: 'shift+control+KeyQ' };

  it.each([
    [0.35, 'control+ArrowUp', 0.4],
    [0.98, 'control+ArrowUp', 1],
    [1, 'control+ArrowUp', 1],
    [0.03, 'control+ArrowDown', 0],
    [0.5, 'control+ArrowDown', 0.45],
    [0, 'control+ArrowDown', 0],
    [0.42, 'control+F5', 0.42],
  ])('level %s, report %s: level %s is sent, stored and painted', async (level, text, next) => {
    await start({ mode: 'standard', opacity: level });
    await deliver('shortcut-triggered', text);
    await pass(0);
    expect(ipc.sent('shortcut-opacity')).toEqual([next]);
    expect(stored().opacity).toBe(next);
    expect(background()).toBe(`rgba(0,0,0,${next})`);
  });

  it('stores the level in the field of the mode in memory', async () => {
    await start({ mode: 'night', nightOpacity: 0.5, opacity: 0.2, dayOpacity: 0.3 }, at(22, 0));
    await deliver('shortcut-triggered', 'control+ArrowDown');
    await pass(0);
    expect(stored()).toMatchObject({ nightOpacity: 0.45, opacity: 0.2, dayOpacity: 0.3 });

    await act(() => render(null, root));
    store.data.clear();
    await start({ mode: 'day', nightOpacity: 0.5, opacity: 0.2, dayOpacity: 0.3 }, at(9, 0));
    await deliver('shortcut-triggered', 'control+ArrowUp');
    await pass(0);
    expect(stored()).toMatchObject({ nightOpacity: 0.5, opacity: 0.2, dayOpacity: 0.35 });
  });

  it('sends the level before it stores it', async () => {
    await start({ mode: 'standard', opacity: 0.5 });
    let resolveSend;
    ipc.invoke.mockImplementationOnce((cmd, args) => {
      ipc.log.push(['emit', args.event, args.payload]);
      return new Promise((r) => (resolveSend = r));
    });
    await deliver('shortcut-triggered', 'control+ArrowUp');
    expect(ipc.sent('shortcut-opacity')).toEqual([0.55]);
    expect(stored().opacity).toBe(0.5);
    await act(async () => {
      resolveSend(null);
      await tick();
    });
    expect(stored().opacity).toBe(0.55);
  });

  it('the quit shortcut sends exit-app and stores nothing, even when it equals increase', async () => {
    await start({ mode: 'standard', opacity: 0.5, increase: 'shift+control+KeyQ' });
    const writes = store.writes.length;
    await deliver('shortcut-triggered', 'shift+control+KeyQ');
    await pass(0);
    expect(ipc.sent('exit-app')).toEqual(['']);
    expect(ipc.sent('shortcut-opacity')).toEqual([]);
    expect(store.writes.length).toBe(writes);
  });

  it('a stored text in another order than the reported one acts as no shortcut', async () => {
    await start({ mode: 'standard', opacity: 0.5, quit: 'shift+alt+control+KeyQ' });
    await deliver('shortcut-triggered', 'shift+control+alt+KeyQ');
    await pass(0);
    expect(ipc.sent('exit-app')).toEqual([]);
    expect(ipc.sent('shortcut-opacity')).toEqual([0.5]);
    expect(stored().opacity).toBe(0.5);
  });

  it('key-down and key-up reports step twice when the first step was drawn in between', async () => {
    await start({ mode: 'standard', opacity: 0.3 });
    await deliver('shortcut-triggered', 'control+ArrowUp');
    await pass(0);
    await deliver('shortcut-triggered', 'control+ArrowUp');
    await pass(0);
    expect(ipc.sent('shortcut-opacity')).toEqual([0.35, 0.4]);
    expect(stored().opacity).toBe(0.4);
  });

  it('two reports handled before the first step is drawn both step from the same level', async () => {
    await start({ mode: 'standard', opacity: 0.3 });
    await act(async () => {
      ipc.deliver('shortcut-triggered', 'control+ArrowUp');
      ipc.deliver('shortcut-triggered', 'control+ArrowUp');
      await tick();
    });
    await pass(0);
    expect(ipc.sent('shortcut-opacity')).toEqual([0.35, 0.35]);
    expect(stored().opacity).toBe(0.35);
  });

  it('every stored step re-sends the stored shortcut texts', async () => {
    await start({ mode: 'standard', opacity: 0.3 });
    const before = ipc.sent('reg-shortcuts').length;
    await deliver('shortcut-triggered', 'control+ArrowUp');
    await pass(0);
    expect(ipc.sent('reg-shortcuts').slice(before)).toEqual([shortcuts]);
  });

  it.each([
    [{ ...defaultSettings, opacity: 0.35 }, 'control+ArrowUp', { level: 0.4 }],
    [{ ...defaultSettings, opacity: 0.98 }, 'control+ArrowUp', { level: 1 }],
    [{ ...defaultSettings, opacity: 1 }, 'control+ArrowUp', { level: 1 }],
    [{ ...defaultSettings, opacity: 0.03 }, 'control+ArrowDown', { level: 0 }],
    [{ ...defaultSettings, opacity: 0.1 }, 'control+ArrowDown', { level: 0.05 }],
    [{ ...defaultSettings, increase: 'x', quit: 'x' }, 'x', { quit: true }],
    [{ ...defaultSettings, increase: 'x', decrease: 'x', opacity: 0.5 }, 'x', { level: 0.55 }],
  ])('step table %#', (record, text, step) => {
    expect(stepForShortcut(record, text)).toEqual(step);
  });
});

describe('levels from the tray and the toolbar', () => {
  it('a tray choice of 30% in night mode stores nightOpacity 0.3 and repaints at once', async () => {
    await start({ mode: 'night', nightOpacity: 0.5 }, at(22, 0));
    expect(background()).toBe('rgba(32,27,10,0.5)');
    await deliver('trayicon-opacity', 0.3);
    expect(stored().nightOpacity).toBe(0.3);
    expect(stored().opacity).toBe(0.5);
    expect(background()).toBe('rgba(32,27,10,0.3)');
  });

  it('a toolbar level is stored as it comes, without rounding', async () => {
    await start({ mode: 'standard', opacity: 0.5 });
    await deliver('accessibility-opacity', 0.123);
    expect(stored().opacity).toBe(0.123);
    expect(background()).toBe('rgba(0,0,0,0.123)');
    expect(ipc.sent('shortcut-opacity')).toEqual([]);
  });
});

describe('changes from the settings window', () => {
  it('config-changed replaces the record in memory without storing, and toggles the border', async () => {
    await start({ mode: 'standard', opacity: 0.5 });
    expect(root.querySelector('.prismatic-outline')).not.toBeNull();
    const writes = store.writes.length;

    await deliver('config-changed', { ...defaultSettings, isPrismEnabled: false, opacity: 0.7, color: '#102030' });
    await pass(0);
    expect(root.querySelector('.prismatic-outline')).toBeNull();
    expect(root.querySelector('.prismatic-branding')).toBeNull();
    expect(background()).toBe('rgba(16,32,48,0.7)');
    expect(ipc.sent('prism-border').at(-1).enabled).toBe(false);

    await deliver('config-changed', { ...defaultSettings, isPrismEnabled: true, opacity: 0.7, color: '#102030' });
    await pass(0);
    expect(root.querySelector('.prismatic-outline.conic')).not.toBeNull();
    expect(root.querySelector('.prismatic-branding')).not.toBeNull();
    expect(ipc.sent('prism-border').at(-1)).toMatchObject({ enabled: true, delay: 8 });
    expect(store.writes.length).toBe(writes);
  });

  it('config-changed with something else than a record is ignored', async () => {
    await start({ mode: 'standard', opacity: 0.5 });
    await deliver('config-changed', null);
    await deliver('config-changed', [1, 2]);
    await pass(0);
    expect(background()).toBe('rgba(0,0,0,0.5)');
    await deliver('shortcut-triggered', 'control+ArrowUp');
    expect(ipc.sent('shortcut-opacity')).toEqual([0.55]);
  });

  it('sync-shortcuts lays the three texts over the record in memory without storing them', async () => {
    await start({ mode: 'standard', opacity: 0.5 });
    const writes = store.writes.length;
    await deliver('sync-shortcuts', { increase: 'alt+ArrowUp', decrease: 'alt+ArrowDown', quit: 'alt+KeyQ', mode: 'night' });
    expect(store.writes.length).toBe(writes);

    await deliver('shortcut-triggered', 'control+ArrowUp');
    await pass(0);
    await deliver('shortcut-triggered', 'alt+ArrowUp');
    await pass(0);
    expect(ipc.sent('shortcut-opacity')).toEqual([0.5, 0.55]);
    // Only the three texts were taken: the level went into the standard field.
    expect(stored().opacity).toBe(0.55);
    await deliver('shortcut-triggered', 'alt+KeyQ');
    expect(ipc.sent('exit-app')).toEqual(['']);
  });
});

describe('schedule', () => {
  it('a stored mode the clock no longer gives is announced 300 ms after start', async () => {
    await start({ mode: 'day' }, at(20, 0));
    expect(ipc.invoked('notify')).toEqual([]);
    expect(background()).toBe('rgba(29,24,18,0.35)');

    await pass(300);
    const message = 'Night Mode Activated \u2022 Brightness: 50%';
    expect(ipc.invoked('notify')).toEqual([{ title: 'Ombravista \u00b7 Virtual Brightness Control', body: message }]);
    expect(ipc.sent('shift-changed')).toEqual(['night']);
    // Announced first, then told to the other pages.
    const order = ipc.log.filter((e) => e[1] === 'notify' || e[1] === 'shift-changed').map((e) => e[1]);
    expect(order).toEqual(['notify', 'shift-changed']);
    expect(background()).toBe('rgba(32,27,10,0.5)');
    expect(root.querySelector('.ascii-icon').textContent).toBe(NIGHT_GLYPH);
    // The mode is not stored.
    expect(stored().mode).toBe('day');

    const toast = document.querySelector('#vl-notification-container > .vl-notification-toast');
    expect(toast.textContent).toBe(message);
    expect(toast.classList.contains('show')).toBe(false);
    // The next animation frame shows it (fake frames may come up to two periods late).
    await pass(32);
    expect(toast.classList.contains('show')).toBe(true);
    await pass(3_500 - 32);
    expect(toast.classList.contains('show')).toBe(false);
    expect(toast.isConnected).toBe(true);
    await pass(250);
    expect(toast.isConnected).toBe(false);
    expect(document.getElementById('vl-notification-container')).toBeNull();

    await pass(60_000);
    expect(ipc.invoked('notify')).toHaveLength(1);
  });

  it('a failing notification is written to the console; the toast and the change happen all the same', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    ipc.notifyAnswer = () => Promise.reject('notifications unavailable');
    await start({ mode: 'night' }, at(12, 0));
    await pass(300);
    expect(error).toHaveBeenCalledWith('Notification error:', 'notifications unavailable');
    expect(document.querySelector('.vl-notification-toast').textContent).toBe('Day Mode Activated \u2022 Brightness: 35%');
    expect(ipc.sent('shift-changed')).toEqual(['day']);
    expect(background()).toBe('rgba(29,24,18,0.35)');
  });

  it('a schedule boundary takes effect at the next 10 s check', async () => {
    await start({ mode: 'day', opacity: 0.6 }, at(15, 59, 55));
    await pass(300);
    expect(ipc.sent('shift-changed')).toEqual([]);
    await pass(10_000);
    expect(ipc.invoked('notify').map((a) => a.body)).toEqual(['Standard Mode Activated \u2022 Brightness: 60%']);
    expect(ipc.sent('shift-changed')).toEqual(['standard']);
    expect(background()).toBe('rgba(0,0,0,0.6)');
  });

  it('toasts shown close together stack in one container, newest last', async () => {
    showToast('first');
    await pass(1_000);
    showToast('second');
    const texts = () => [...document.querySelectorAll('#vl-notification-container > div')].map((t) => t.textContent);
    expect(texts()).toEqual(['first', 'second']);
    expect(document.querySelectorAll('#vl-notification-container')).toHaveLength(1);
    await pass(3_000);
    expect(texts()).toEqual(['second']);
    await pass(1_000);
    expect(document.getElementById('vl-notification-container')).toBeNull();
  });

  it('a record mode of null is never changed; standard is painted and no glyph shown', async () => {
    await start({ mode: null, opacity: 0.25 }, at(22, 0));
    await pass(30_000);
    expect(ipc.invoked('notify')).toEqual([]);
    expect(ipc.sent('shift-changed')).toEqual([]);
    expect(background()).toBe('rgba(0,0,0,0.25)');
    expect(root.querySelector('.ascii-icon').textContent).toBe('');
    expect(ipc.sent('prism-border').at(-1).label.glyph).toBe('');
  });

  it('a slow notification is not announced twice by the next check', async () => {
    let answer;
    ipc.notifyAnswer = () => new Promise((r) => (answer = r));
    await start({ mode: 'day' }, at(20, 0));
    await pass(300);
    await pass(20_000);
    expect(ipc.invoked('notify')).toHaveLength(1);
    await act(async () => {
      answer(null);
      await tick();
    });
    await pass(10_000);
    expect(ipc.invoked('notify')).toHaveLength(1);
    expect(ipc.sent('shift-changed')).toEqual(['night']);
  });
});

describe('border effect', () => {
  it('sends the effective values once at start', async () => {
    await start({ mode: 'standard', opacity: 0.5 });
    expect(ipc.sent('prism-border')).toEqual([
      {
        enabled: true,
        kind: 'conic',
        period: 5,
        delay: 8,
        width: 3,
        radius: 2,
        label: { name: 'Ombravista', glyph: STANDARD_GLYPH, percent: 50 },
      },
    ]);
  });

  it('width 3 and radius 12.7 give padding 5 px, radius 14 px and the label 5 px above the bottom', async () => {
    await start({ mode: 'standard', prismWidth: 3, prismRadius: 12.7, prismSpeed: 7.5, prismMode: 'linear' });
    const outline = root.querySelector('.prismatic-outline');
    expect([...outline.classList]).toEqual(['prismatic-outline', 'linear']);
    expect(outline.style.padding).toBe('5px');
    expect(outline.style.borderRadius).toBe('14px');
    expect(outline.style.animationDuration).toBe('7.5s');
    expect(root.querySelector('.prismatic-branding').style.bottom).toBe('5px');
    expect(ipc.sent('prism-border')).toEqual([
      expect.objectContaining({ enabled: true, kind: 'linear', period: 7.5, width: 5, radius: 14 }),
    ]);
  });

  it.each([
    [1.9, 3],
    [0, 2],
    ['4', 6],
    ['wide', null],
    [null, null],
  ])('ring size of %j is %j', (value, size) => {
    expect(ringSize(value)).toBe(size);
  });

  it('a width without an integer part leaves the style unset', async () => {
    await start({ mode: 'standard', prismWidth: 'wide' });
    const outline = root.querySelector('.prismatic-outline');
    expect(outline.style.padding).toBe('');
    expect(root.querySelector('.prismatic-branding').style.bottom).toBe('');
    expect(ipc.sent('prism-border')[0].width).toBeNull();
  });

  it.each([
    ['conic', true],
    ['linear', true],
    ['radial', true],
    ['rainbow', false],
  ])('kind %s is enabled: %s', (kind, enabled) => {
    expect(borderPayload({ ...defaultSettings, prismMode: kind }, true, 50).enabled).toBe(enabled);
    expect(borderPayload({ ...defaultSettings, prismMode: kind }, false, 50).enabled).toBe(false);
  });

  it('sends again only when an effective value changes', async () => {
    await start({ mode: 'standard', opacity: 0.5 });
    await deliver('trayicon-opacity', 0.5);
    await pass(20_000);
    expect(ipc.sent('prism-border')).toHaveLength(1);

    await deliver('trayicon-opacity', 0.6);
    await pass(0);
    expect(ipc.sent('prism-border').map((p) => p.label.percent)).toEqual([50, 60]);

    // A change of a value the border does not show sends nothing.
    await deliver('sync-shortcuts', { increase: 'alt+ArrowUp', decrease: 'alt+ArrowDown', quit: 'alt+KeyQ' });
    await pass(0);
    expect(ipc.sent('prism-border')).toHaveLength(2);

    await deliver('config-changed', { ...defaultSettings, mode: 'standard', opacity: 0.6, prismSpeed: 9 });
    await pass(0);
    expect(ipc.sent('prism-border').map((p) => p.period)).toEqual([5, 5, 9]);
  });

  it('a change of mode sends the new glyph and percentage', async () => {
    await start({ mode: 'day' }, at(20, 0));
    await pass(300);
    await pass(0);
    expect(ipc.sent('prism-border').map((p) => [p.label.glyph, p.label.percent])).toEqual([
      [DAY_GLYPH, 35],
      [NIGHT_GLYPH, 50],
    ]);
  });
});

describe('idle', () => {
  it('touches nothing and keeps no frame callback or other timer running', async () => {
    await start({ mode: 'standard', opacity: 0.5 });
    await pass(1_000);
    const observer = new MutationObserver(() => {});
    observer.observe(document, { subtree: true, attributes: true, childList: true, characterData: true });
    const raf = vi.spyOn(window, 'requestAnimationFrame');
    await pass(60_000);
    expect(observer.takeRecords()).toEqual([]);
    observer.disconnect();
    expect(raf).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(1);
  });

  it('unmounting stops the listeners and the timers', async () => {
    await start({ mode: 'day' }, at(20, 0));
    await act(() => render(null, root));
    await pass(0);
    expect(ipc.listeners.size).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
    await pass(30_000);
    expect(ipc.invoked('notify')).toEqual([]);
  });
});

describe('style rules of the border in the full-screen view', () => {
  const here = dirname(fileURLToPath(import.meta.url));
  const css = ['global.css', 'index.css'].map((f) => readFileSync(join(here, '../styles', f), 'utf8'));

  it('keep the ring and its label in the document but unpainted and without animation', async () => {
    const style = document.createElement('style');
    style.textContent = css[0] + css[1].replace(/@import[^;]*;/, '');
    document.head.appendChild(style);
    await start({ mode: 'standard', prismMode: 'conic' });

    for (const el of [root.querySelector('.prismatic-outline'), root.querySelector('.prismatic-branding')]) {
      expect(getComputedStyle(el).visibility).toBe('hidden');
    }
    // The last rule for both wins over the kinds' animations and the inline duration.
    const rules = [...style.sheet.cssRules].filter((r) => r.selectorText);
    const last = rules.filter((r) => /prismatic-(outline|branding)/.test(r.selectorText)).at(-1);
    expect(last.selectorText.split(',').map((s) => s.trim())).toEqual(['.prismatic-outline', '.prismatic-branding']);
    expect(last.style.getPropertyValue('animation')).toBe('none');
    expect(last.style.getPropertyPriority('animation')).toBe('important');
    expect(last.style.getPropertyPriority('visibility')).toBe('important');
  });

  it('still describe the look: the kinds, their keyframes and the registered angle', () => {
    const own = css[1];
    expect(own).toMatch(/@property --angle\s*{[^}]*syntax: '<angle>';[^}]*initial-value: 0deg;[^}]*inherits: false;/);
    expect(own).toMatch(/\.prismatic-outline\.conic\s*{[^}]*conic-gradient\(from var\(--angle\), red, orange, yellow, green, teal, blue, purple, transparent, transparent\)[^}]*animation-name: conicRainbow/);
    expect(own).toMatch(/\.prismatic-outline\.linear\s*{[^}]*var\(--rainbow-linear\)[^}]*animation-name: moveRainbow/);
    expect(own).toMatch(/\.prismatic-outline\.radial\s*{[^}]*var\(--rainbow-radial\)[^}]*animation-name: moveRainbow/);
    expect(own).toMatch(/@keyframes moveRainbow\s*{\s*from\s*{\s*background-position: 0% 50%;\s*}\s*to\s*{\s*background-position: 400% 50%;/);
    expect(own).toMatch(/@keyframes conicRainbow\s*{\s*from\s*{\s*--angle: 0deg;\s*}\s*to\s*{\s*--angle: 360deg;/);
  });
});
