import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultSettings } from '../services/settings.js';
import { installFakes, settle as tick } from '../test/fakes.js';
import { Toasts, useToasts } from '../components/Toasts.jsx';
import { Overlay, borderPayload, percentOf, ringSize, stepForShortcut } from './Overlay.jsx';

const DAY_GLYPH = '\u{1F506}';
const NIGHT_GLYPH = '\u23FE';
const STANDARD_GLYPH = '\u{1F324}';

const at = (hh, mm, ss = 0) => new Date(2024, 2, 5, hh, mm, ss);
// Lets promises settle, renders and effects run, and `ms` of fake time pass.
const pass = (ms = 0) =>
  act(async () => {
    await tick();
    await vi.advanceTimersByTimeAsync(ms);
    await tick();
  });

let store;
let ipc;
let removeFakes;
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

// The toasts alone, with `showToast` adding one to them.
let showToast;
function ToastColumn() {
  const toasts = useToasts();
  showToast = (message) => act(() => toasts.show(message));
  return <Toasts toasts={toasts.toasts} gone={toasts.gone} />;
}
const startToasts = () =>
  act(() => {
    render(<ToastColumn />, root);
  });

const stored = () => JSON.parse(store.data.get('omvst-cfg'));
// What the screen shows: the last tint the page reported, as rgba(r,g,b,level).
const screen = () => {
  const tint = ipc.sent('overlay-tint').at(-1);
  return tint ? `rgba(${tint.rgb},${tint.level})` : null;
};
// The border and its label as the native side last heard of them.
const ring = () => ipc.sent('prism-border').at(-1);
const deliver = (event, payload) =>
  act(async () => {
    ipc.deliver(event, payload);
    await tick();
  });

beforeEach(() => {
  vi.useFakeTimers();
  ({ storage: store, ipc, remove: removeFakes } = installFakes());
  document.head.innerHTML = '';
  document.body.innerHTML = '<div id="root"></div>';
  document.body.removeAttribute('style');
  root = document.getElementById('root');
});
afterEach(async () => {
  await act(() => render(null, root));
  vi.useRealTimers();
  removeFakes();
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

describe('start', () => {
  it('reads the record once, listens in order and sends reg-shortcuts', async () => {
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
    await pass(30_000);
    expect(ipc.sent('reg-shortcuts')).toHaveLength(2);
  });

  it('draws nothing itself: an empty root, no style element, no inline background', async () => {
    await start({ mode: 'standard', opacity: 0.5, isPrismEnabled: true });
    await pass(400);
    expect(root.innerHTML).toBe('<div class="vl-prismatic"></div>');
    expect(document.head.children).toHaveLength(0);
    expect(document.body.getAttribute('style')).toBeNull();
    expect(screen()).toBe('rgba(0,0,0,0.5)');
    expect(ring().enabled).toBe(true);
  });

  it('a fresh record gets the mode of the clock and is painted in it', async () => {
    await start(null, at(12, 0));
    expect(stored().mode).toBe('day');
    expect(screen()).toBe('rgba(29,24,18,0.35)');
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
  ])(
    'mode %s shows its tint and level, and its glyph and percentage in the label',
    async (_n, fields, bg, pct, glyph) => {
      // A time at which the schedule agrees with the stored mode, or no schedule at all.
      const time = { day: at(9, 0), night: at(22, 0) }[fields.mode] ?? at(17, 0);
      await start({ canUseDayMode: fields.mode === 'day', canUseNightMode: fields.mode === 'night', ...fields }, time);
      await pass(100);
      expect(screen()).toBe(bg);
      expect(ring().label).toEqual({ name: 'Ombravista', glyph, percent: pct });
    },
  );

  it('a level that cannot be applied is reported as it is; the native side keeps the previous tint', async () => {
    await start({ mode: 'standard', opacity: 0.4 });
    expect(screen()).toBe('rgba(0,0,0,0.4)');
    await deliver('trayicon-opacity', 'dark');
    await pass(0);
    // The native side paints only a level that is a number from 0 to 1.
    expect(ipc.sent('overlay-tint')).toEqual([
      { rgb: '0,0,0', level: 0.4 },
      { rgb: '0,0,0', level: 'dark' },
    ]);
    expect(ring().label.percent).toBeNull();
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
    expect(screen()).toBe(`rgba(0,0,0,${next})`);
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

  // A key press gives two reports a few milliseconds apart (key down, key up): each one
  // steps, from the level the one before it stored, drawn or not.
  it('two reports handled before the first step is drawn give two steps', async () => {
    await start({ mode: 'standard', opacity: 0.3 });
    await act(async () => {
      ipc.deliver('shortcut-triggered', 'control+ArrowUp');
      ipc.deliver('shortcut-triggered', 'control+ArrowUp');
      await tick();
    });
    await pass(0);
    expect(ipc.sent('shortcut-opacity')).toEqual([0.35, 0.4]);
    expect(stored().opacity).toBe(0.4);
  });

  it('a report whose level cannot be stored does not stop the reports after it', async () => {
    await start({ mode: 'standard', opacity: 0.3 });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const setItem = store.setItem;
    store.setItem = () => {
      throw new Error('quota');
    };
    await deliver('shortcut-triggered', 'control+ArrowUp');
    await pass(0);
    store.setItem = setItem;
    await deliver('shortcut-triggered', 'control+ArrowUp');
    await pass(0);
    expect(error).toHaveBeenCalledWith('Shortcut report failed:', expect.any(Error));
    expect(ipc.sent('shortcut-opacity')).toEqual([0.35, 0.35]);
    expect(stored().opacity).toBe(0.35);
    error.mockRestore();
  });

  it('ten presses delivered at once, each as its two reports, raise the level by 1 in steps of 0.05', async () => {
    await start({ mode: 'night', nightOpacity: 0 });
    await act(async () => {
      for (let i = 0; i < 20; i += 1) ipc.deliver('shortcut-triggered', 'control+ArrowUp');
      await tick();
    });
    await pass(0);
    expect(ipc.sent('shortcut-opacity')).toEqual(
      Array.from({ length: 20 }, (_, i) => Number(((i + 1) * 0.05).toFixed(2))),
    );
    expect(stored().nightOpacity).toBe(1);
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
    expect(screen()).toBe('rgba(32,27,10,0.5)');
    await deliver('trayicon-opacity', 0.3);
    expect(stored().nightOpacity).toBe(0.3);
    expect(stored().opacity).toBe(0.5);
    expect(screen()).toBe('rgba(32,27,10,0.3)');
  });

  it('a toolbar level is stored as it comes, without rounding', async () => {
    await start({ mode: 'standard', opacity: 0.5 });
    await deliver('accessibility-opacity', 0.123);
    expect(stored().opacity).toBe(0.123);
    expect(screen()).toBe('rgba(0,0,0,0.123)');
    expect(ipc.sent('shortcut-opacity')).toEqual([]);
  });
});

describe('a stored level reaches the screen before the page draws again', () => {
  // act() holds the page's drawing until it ends: what the native side has heard by then
  // was sent by the handler itself.
  it.each([
    ['shortcut-triggered', 'control+ArrowUp', 'rgba(0,0,0,0.55)'],
    ['accessibility-opacity', 0.2, 'rgba(0,0,0,0.2)'],
    ['trayicon-opacity', 0.8, 'rgba(0,0,0,0.8)'],
  ])('%s %s', async (event, payload, shown) => {
    await start({ mode: 'standard', opacity: 0.5 });
    let before = null;
    await act(async () => {
      ipc.deliver(event, payload);
      await tick();
      before = screen();
    });
    expect(before).toBe(shown);
    await pass(0);
    expect(ipc.sent('overlay-tint').filter((t) => `rgba(${t.rgb},${t.level})` === shown)).toHaveLength(1);
  });
});

describe('changes from the settings window', () => {
  it('config-changed replaces the record in memory without storing, and toggles the border', async () => {
    await start({ mode: 'standard', opacity: 0.5 });
    expect(ring().enabled).toBe(true);
    const writes = store.writes.length;

    await deliver('config-changed', { ...defaultSettings, isPrismEnabled: false, opacity: 0.7, color: '#102030' });
    await pass(0);
    expect(screen()).toBe('rgba(16,32,48,0.7)');
    expect(ring().enabled).toBe(false);

    await deliver('config-changed', { ...defaultSettings, isPrismEnabled: true, opacity: 0.7, color: '#102030' });
    await pass(0);
    expect(ring()).toMatchObject({ enabled: true, kind: 'conic', delay: 8 });
    expect(store.writes.length).toBe(writes);
  });

  it('config-changed with something else than a record is ignored', async () => {
    await start({ mode: 'standard', opacity: 0.5 });
    await deliver('config-changed', null);
    await deliver('config-changed', [1, 2]);
    await pass(0);
    expect(screen()).toBe('rgba(0,0,0,0.5)');
    await deliver('shortcut-triggered', 'control+ArrowUp');
    expect(ipc.sent('shortcut-opacity')).toEqual([0.55]);
  });

  it('sync-shortcuts lays the three texts over the record in memory without storing them', async () => {
    await start({ mode: 'standard', opacity: 0.5 });
    const writes = store.writes.length;
    await deliver('sync-shortcuts', {
      increase: 'alt+ArrowUp',
      decrease: 'alt+ArrowDown',
      quit: 'alt+KeyQ',
      mode: 'night',
    });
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
    expect(screen()).toBe('rgba(29,24,18,0.35)');

    await pass(300);
    const message = 'Night Mode Activated \u2022 Brightness: 50%';
    expect(ipc.invoked('notify')).toEqual([{ title: 'Ombravista \u00b7 Virtual Brightness Control', body: message }]);
    expect(ipc.sent('shift-changed')).toEqual(['night']);
    // Announced first, then told to the other pages.
    const order = ipc.log.filter((e) => e[1] === 'notify' || e[1] === 'shift-changed').map((e) => e[1]);
    expect(order).toEqual(['notify', 'shift-changed']);
    expect(screen()).toBe('rgba(32,27,10,0.5)');
    expect(ring().label.glyph).toBe(NIGHT_GLYPH);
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
    ipc.answer('notify', () => Promise.reject('notifications unavailable'));
    await start({ mode: 'night' }, at(12, 0));
    await pass(300);
    expect(error).toHaveBeenCalledWith('Notification error:', 'notifications unavailable');
    expect(document.querySelector('.vl-notification-toast').textContent).toBe(
      'Day Mode Activated \u2022 Brightness: 35%',
    );
    expect(ipc.sent('shift-changed')).toEqual(['day']);
    expect(screen()).toBe('rgba(29,24,18,0.35)');
  });

  it('a schedule boundary takes effect at the next 10 s check', async () => {
    await start({ mode: 'day', opacity: 0.6 }, at(15, 59, 55));
    await pass(300);
    expect(ipc.sent('shift-changed')).toEqual([]);
    await pass(10_000);
    expect(ipc.invoked('notify').map((a) => a.body)).toEqual(['Standard Mode Activated \u2022 Brightness: 60%']);
    expect(ipc.sent('shift-changed')).toEqual(['standard']);
    expect(screen()).toBe('rgba(0,0,0,0.6)');
  });

  it('toasts shown close together stack in one container, newest last', async () => {
    await startToasts();
    await showToast('first');
    await pass(1_000);
    await showToast('second');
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
    expect(screen()).toBe('rgba(0,0,0,0.25)');
    expect(ipc.sent('prism-border').at(-1).label.glyph).toBe('');
  });

  it('a slow notification is not announced twice by the next check', async () => {
    let answer;
    ipc.answer('notify', () => new Promise((r) => (answer = r)));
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

  it('width 3 and radius 12.7 give a ring 5 px wide with a 14 px corner radius', async () => {
    await start({ mode: 'standard', prismWidth: 3, prismRadius: 12.7, prismSpeed: 7.5, prismMode: 'linear' });
    // The native side puts the label the ring's width above the screen's bottom.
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

  it('a width without an integer part is reported as none', async () => {
    await start({ mode: 'standard', prismWidth: 'wide' });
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

describe('the stylesheet', () => {
  const here = dirname(fileURLToPath(import.meta.url));
  const own = readFileSync(join(here, '../styles/index.css'), 'utf8');

  it('gives the toasts their look: a fixed column at the top centre, hidden until shown', async () => {
    // The page's own rules alone: the toasts use none of the shared ones.
    const style = document.createElement('style');
    style.textContent = own.replace(/@import[^;]*;/, '');
    document.head.appendChild(style);
    await startToasts();
    await showToast('Night Mode Activated');
    const container = document.getElementById('vl-notification-container');
    const toast = container.firstElementChild;
    const box = getComputedStyle(container);
    expect([box.position, box.top, box.left, box.transform]).toEqual(['fixed', '18px', '50%', 'translateX(-50%)']);
    expect([box.display, box.flexDirection, box.alignItems, box.gap]).toEqual(['flex', 'column', 'center', '8px']);
    expect([box.zIndex, box.pointerEvents]).toEqual(['9999', 'none']);
    const look = getComputedStyle(toast);
    expect(look.backgroundColor).toBe('rgba(28, 28, 36, 0.92)');
    expect(look.color).toBe('rgb(242, 242, 245)');
    expect([look.fontSize, look.fontWeight, look.padding, look.borderRadius]).toEqual([
      '13px',
      '500',
      '10px 18px',
      '10px',
    ]);
    expect(look.fontFamily.replace(/"/g, "'")).toBe("'Poppins', sans-serif");
    expect(look.whiteSpace).toBe('nowrap');
    expect([look.opacity, look.transform]).toEqual(['0', 'translateY(-8px)']);
    toast.classList.add('show');
    expect([getComputedStyle(toast).opacity, getComputedStyle(toast).transform]).toEqual(['1', 'translateY(0)']);
    await pass(4_000);
  });

  it('holds no rules for a border the page does not draw, nor one that hides the body', () => {
    expect(own).not.toMatch(/prismatic-|rainbow|@keyframes|@property|!important/);
    expect(own).toMatch(
      /html,\s*body\s*{[^}]*margin: 0;[^}]*padding: 0;[^}]*overflow: hidden;[^}]*background: transparent;/,
    );
  });
});
