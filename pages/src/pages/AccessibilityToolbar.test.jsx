import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultSettings } from '../services/settings.js';
import { installFakes, settle } from '../test/fakes.js';
import { AccessibilityToolbar, dragMove, eventPercent, modeLook } from './AccessibilityToolbar.jsx';

const DAY_GLYPH = '\u2600\uFE0E';
const NIGHT_GLYPH = '\u23FE';
const STANDARD_GLYPH = '\u{1F324}';
const BAR_VALUES = [90, 80, 70, 60, 40, 30, 20, 10];

let fakes;
let page;

// Starts the page over a stored record (none when `fields` is null) and lets it settle.
async function start(fields = {}, storage = {}) {
  const initial = { ...storage };
  if (fields) initial['omvst-cfg'] = JSON.stringify({ ...defaultSettings, ...fields });
  fakes = installFakes(initial);
  page = render(<AccessibilityToolbar />);
  await flush();
}

const flush = () =>
  act(async () => {
    await settle();
  });

const deliver = async (event, payload) => {
  await act(async () => {
    fakes.ipc.deliver(event, payload);
    await settle();
  });
};

const toolbar = () => page.container.querySelector('.ov-toolbar');
const percentText = () => page.container.querySelector('.ov-percentage').textContent;
const activeBars = () =>
  [...page.container.querySelectorAll('.ov-level-btn')]
    .filter((b) => b.classList.contains('active'))
    .map((b) => Number(b.getAttribute('title').replace('%', '')));
const button = (name) => page.container.querySelector(`button[aria-label="${name}"]`);
const plus = () => button('Increase brightness');
const minus = () => button('Decrease brightness');
const centre = () => button('Reset brightness to 50%');
const bar = (n) => button(`Set brightness to ${n}%`);
const click = async (el) => {
  fireEvent.click(el);
  await flush();
};
const levels = () => fakes.ipc.sent('accessibility-opacity');
const moves = () => fakes.ipc.invoked('move_window_by');

afterEach(() => {
  cleanup();
  fakes?.remove();
  vi.restoreAllMocks();
});

describe('the pill', () => {
  it('holds its elements in document order, with their classes, names and tooltips', async () => {
    await start({ mode: 'night', nightOpacity: 0.5 });
    const t = toolbar();
    expect(t.getAttribute('role')).toBe('group');
    expect(t.getAttribute('aria-label')).toBe('Accessibility brightness toolbar');
    const kids = [...t.children].map((el) => [el.tagName.toLowerCase(), el.getAttribute('class') ?? '']);
    expect(kids).toEqual([
      ['canvas', ''],
      ['span', 'ov-brand'],
      ['span', 'ov-percentage'],
      ['button', 'ov-circle-btn'],
      ['div', 'ov-levels'],
      ['button', 'ov-circle-btn ov-center-btn'],
      ['div', 'ov-levels'],
      ['button', 'ov-circle-btn'],
    ]);
    expect(t.querySelector('.ov-brand').textContent).toBe('Ombravista');
    const named = [...t.querySelectorAll('button')].map((b) => [b.getAttribute('aria-label'), b.getAttribute('title')]);
    expect(named).toEqual([
      ['Increase brightness', 'Increase brightness'],
      ...[90, 80, 70, 60].map((n) => [`Set brightness to ${n}%`, `${n}%`]),
      ['Reset brightness to 50%', 'Reset to 50%'],
      ...[40, 30, 20, 10].map((n) => [`Set brightness to ${n}%`, `${n}%`]),
      ['Decrease brightness', 'Decrease brightness'],
    ]);
    const groups = t.querySelectorAll('.ov-levels');
    expect([...groups].map((g) => g.children.length)).toEqual([4, 4]);
    expect(t.querySelector('canvas').getAttribute('aria-label')).toBeNull();
  });

  it('draws the plus and minus icons as the lines of a 24 × 24 box', async () => {
    await start();
    const lines = (el) => [...el.querySelectorAll('path')].map((p) => p.getAttribute('d')).sort();
    expect(plus().querySelector('svg').getAttribute('viewBox')).toBe('0 0 24 24');
    expect(lines(plus())).toEqual(['M12 5v14', 'M5 12h14']);
    expect(lines(minus())).toEqual(['M5 12h14']);
  });

  it.each([
    ['day', DAY_GLYPH, '#f5ad36', '#e39918'],
    ['night', NIGHT_GLYPH, '#ff7d03', '#df7715'],
    ['standard', STANDARD_GLYPH, '#9cee04', '#94d41d'],
    ['dusk', '', '#9cee04', '#94d41d'],
  ])('mode %s: glyph %s and its accents', async (mode, glyph, accent, hover) => {
    expect(modeLook(mode)).toEqual({ glyph, accent, hoverAccent: hover });
    await start({ mode });
    expect(centre().textContent).toBe(glyph);
    expect(toolbar().style.getPropertyValue('--accent')).toBe(accent);
    expect(toolbar().style.getPropertyValue('--hover-accent')).toBe(hover);
    expect(toolbar().style.cursor).toBe('grab');
  });

  it('at start in night mode at 0.5 shows 50 % with the lower four bars lit', async () => {
    await start({ mode: 'night', nightOpacity: 0.5, opacity: 0.9 });
    expect(percentText()).toBe('50%');
    expect(activeBars()).toEqual([40, 30, 20, 10]);
  });

  it.each([
    [50, [40, 30, 20, 10]],
    [65, [60, 40, 30, 20, 10]],
    [100, BAR_VALUES],
    [5, []],
    [0, []],
    [90, BAR_VALUES],
    [89, [80, 70, 60, 40, 30, 20, 10]],
  ])('at %i %% the lit bars are %j', async (percent, lit) => {
    await start({ mode: 'standard', opacity: percent / 100 });
    expect(percentText()).toBe(`${percent}%`);
    expect(activeBars()).toEqual(lit);
  });
});

describe('start', () => {
  it('reads the record once, sends reg-shortcuts once and listens to four events', async () => {
    await start({ increase: 'alt+KeyU' });
    expect(fakes.ipc.sent('reg-shortcuts')).toEqual([
      { increase: 'alt+KeyU', decrease: 'control+ArrowDown', quit: 'shift+control+KeyQ' },
    ]);
    expect(fakes.ipc.listen.mock.calls.map((c) => c[0])).toEqual([
      'shortcut-opacity',
      'trayicon-opacity',
      'config-changed',
      'shift-changed',
    ]);
    // Nothing is written: the record was stored already.
    expect(fakes.storage.writes).toEqual([]);
  });

  it('only a fresh record is written, by loading it', async () => {
    await start(null);
    expect(fakes.storage.writes.map((w) => w[0])).toEqual(['omvst-cfg']);
    await click(plus());
    expect(fakes.storage.writes).toHaveLength(1);
  });

  it.each([
    ['false', true],
    ['off', true],
    ['0', true],
    ['x', true],
    ['no', true],
    ['TRUE', false],
    ['On', false],
    ['1', false],
    ['', false],
    [null, false],
  ])('stored switch %j: hidden at start %s, else shown by the page', async (text, hidden) => {
    await start({}, text === null ? {} : { 'omvst-accessibility': text });
    expect(fakes.ipc.invoked('hideAccessibilityWindow')).toHaveLength(hidden ? 1 : 0);
    expect(fakes.ipc.invoked('openAccessibilityWindow')).toHaveLength(hidden ? 0 : 1);
  });

  it('a refused show is not reported and the toolbar page stays', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    fakes = installFakes({});
    fakes.ipc.answer('openAccessibilityWindow', () => {
      throw 'window `accessibility` is closed';
    });
    page = render(<AccessibilityToolbar />);
    await flush();
    expect(fakes.ipc.invoked('openAccessibilityWindow')).toHaveLength(1);
    expect(errors).not.toHaveBeenCalled();
    expect(toolbar()).not.toBeNull();
  });

  it('a refused hide is not reported and the toolbar stays', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    fakes = installFakes({ 'omvst-accessibility': 'false' });
    fakes.ipc.answer('hideAccessibilityWindow', () => {
      throw 'window `accessibility` is closed';
    });
    page = render(<AccessibilityToolbar />);
    await flush();
    expect(fakes.ipc.invoked('hideAccessibilityWindow')).toHaveLength(1);
    expect(errors).not.toHaveBeenCalled();
    expect(toolbar()).not.toBeNull();
  });
});

describe('level choices', () => {
  it('a bar chooses its own level; the percentage and the lit bars follow', async () => {
    await start({ mode: 'standard', opacity: 0.5 });
    await click(bar(30));
    expect(levels()).toEqual([0.3]);
    expect(percentText()).toBe('30%');
    expect(activeBars()).toEqual([30, 20, 10]);
    await click(bar(90));
    expect(levels()).toEqual([0.3, 0.9]);
    expect(percentText()).toBe('90%');
  });

  it('plus and minus step by 5 and still emit at the limits', async () => {
    await start({ mode: 'standard', opacity: 1 });
    await click(plus());
    expect(levels()).toEqual([1]);
    expect(percentText()).toBe('100%');
    await click(minus());
    expect(levels()).toEqual([1, 0.95]);
    await deliver('trayicon-opacity', 0.03);
    await click(minus());
    expect(levels()).toEqual([1, 0.95, 0]);
    expect(percentText()).toBe('0%');
    await click(minus());
    expect(levels()).toEqual([1, 0.95, 0, 0]);
  });

  it('the centre button in day mode sets dayOpacity only', async () => {
    await start({ mode: 'day', dayOpacity: 0.35, nightOpacity: 0.6, opacity: 0.7 });
    await click(centre());
    expect(levels()).toEqual([0.5]);
    expect(percentText()).toBe('50%');
    // The other modes' levels in the page's record are as they were.
    await deliver('shift-changed', 'night');
    expect(percentText()).toBe('60%');
    await deliver('shift-changed', 'standard');
    expect(percentText()).toBe('70%');
    await deliver('shift-changed', 'day');
    expect(percentText()).toBe('50%');
    expect(fakes.storage.writes).toEqual([]);
  });

  it('a single-precision 0.3 from the tray shows as 30 and plus then emits 0.35', async () => {
    await start({ mode: 'standard', opacity: 0.5 });
    await deliver('trayicon-opacity', Math.fround(0.3));
    expect(percentText()).toBe('30%');
    expect(activeBars()).toEqual([30, 20, 10]);
    await click(plus());
    expect(levels()).toEqual([0.35]);
  });

  it('levels from elsewhere never reach the record', async () => {
    await start({ mode: 'day', dayOpacity: 0.35, nightOpacity: 0.5 });
    await deliver('shortcut-opacity', 0.8);
    expect(percentText()).toBe('80%');
    await deliver('shift-changed', 'night');
    expect(percentText()).toBe('50%');
    await deliver('shift-changed', 'day');
    expect(percentText()).toBe('35%');
    expect(levels()).toEqual([]);
  });

  it('a choice after a level from elsewhere starts from the shown percentage', async () => {
    await start({ mode: 'night', nightOpacity: 0.5 });
    await deliver('shortcut-opacity', 0.8);
    await click(minus());
    expect(levels()).toEqual([0.75]);
    expect(percentText()).toBe('75%');
  });

  it.each([
    [0.35, 35],
    [Math.fround(0.7), 70],
    [0.125, 12.5],
    [1, 100],
    [0, 0],
  ])('a level %d from elsewhere shows %d', (level, shown) => {
    expect(eventPercent(level)).toBe(shown);
  });

  it('a level that is not a number changes nothing', async () => {
    await start({ mode: 'standard', opacity: 0.4 });
    for (const bad of ['dark', null, undefined, Number.NaN, {}]) await deliver('shortcut-opacity', bad);
    expect(percentText()).toBe('40%');
  });
});

describe('records and modes from elsewhere', () => {
  it('config-changed replaces the record: percentage, glyph and accent follow its mode', async () => {
    await start({ mode: 'standard', opacity: 0.5 });
    await deliver('config-changed', { ...defaultSettings, mode: 'night', nightOpacity: 0.2 });
    expect(percentText()).toBe('20%');
    expect(centre().textContent).toBe(NIGHT_GLYPH);
    expect(toolbar().style.getPropertyValue('--accent')).toBe('#ff7d03');
    await click(plus());
    expect(levels()).toEqual([0.25]);
    // Only the new record counts: standard shows its own level there.
    await deliver('shift-changed', 'standard');
    expect(percentText()).toBe('50%');
  });

  it('a payload that is no record is ignored', async () => {
    await start({ mode: 'day', dayOpacity: 0.4 });
    for (const bad of [null, 'x', [1, 2], 7]) await deliver('config-changed', bad);
    expect(percentText()).toBe('40%');
    expect(centre().textContent).toBe(DAY_GLYPH);
  });

  it('shift-changed to an unknown mode shows the standard level and colours, no glyph', async () => {
    await start({ mode: 'day', dayOpacity: 0.4, opacity: 0.65 });
    await deliver('shift-changed', 'dusk');
    expect(percentText()).toBe('65%');
    expect(centre().textContent).toBe('');
    expect(toolbar().style.getPropertyValue('--accent')).toBe('#9cee04');
    await click(centre());
    // The level goes to `opacity`, as for "standard".
    await deliver('shift-changed', 'standard');
    expect(percentText()).toBe('50%');
  });

  it('stops listening when it goes', async () => {
    await start();
    expect(fakes.ipc.listening('shortcut-opacity')).toBe(true);
    page.unmount();
    await flush();
    for (const e of ['shortcut-opacity', 'trayicon-opacity', 'config-changed', 'shift-changed'])
      expect(fakes.ipc.listening(e)).toBe(false);
  });
});

describe('drag', () => {
  const press = (el, x, y, opts = {}) => fireEvent.mouseDown(el, { screenX: x, screenY: y, ...opts });
  const move = async (x, y) => {
    fireEvent.mouseMove(window, { screenX: x, screenY: y });
    await flush();
  };
  const release = async () => {
    fireEvent.mouseUp(window);
    await flush();
  };

  it('sends nothing within 4 px and the whole offset past it', async () => {
    await start();
    press(page.container.querySelector('.ov-brand'), 100, 100);
    await move(103, 100);
    await move(102, 103); // 3.6 px away
    expect(moves()).toEqual([]);
    expect(toolbar().style.cursor).toBe('grab');
    await move(106, 100);
    expect(moves()).toEqual([{ dx: 6, dy: 0 }]);
    expect(toolbar().style.cursor).toBe('grabbing');
    await move(110, 103);
    expect(moves()).toEqual([
      { dx: 6, dy: 0 },
      { dx: 4, dy: 3 },
    ]);
    // Back within the threshold: kept, and sent with the next movement outside it.
    await move(102, 101);
    expect(moves()).toHaveLength(2);
    await move(95, 100);
    expect(moves()[2]).toEqual({ dx: -15, dy: -3 });
    // Exactly 4 px is not past the threshold.
    await move(104, 100);
    expect(moves()).toHaveLength(3);
    await release();
    expect(toolbar().style.cursor).toBe('grab');
    await move(200, 200);
    expect(moves()).toHaveLength(3);
  });

  it('a movement to the point last sent sends nothing', async () => {
    await start();
    press(toolbar(), 10, 10);
    await move(20, 10);
    await move(20, 10);
    expect(moves()).toEqual([{ dx: 10, dy: 0 }]);
    await release();
  });

  it('a press anywhere on the pill but a button starts one, with any mouse button', async () => {
    await start();
    for (const [el, buttonNo] of [
      [toolbar(), 0],
      [page.container.querySelector('.ov-percentage'), 2],
      [page.container.querySelectorAll('.ov-levels')[1], 1],
      [page.container.querySelector('canvas'), 0],
    ]) {
      press(el, 0, 0, { button: buttonNo });
      await move(0, 8);
      await release();
    }
    expect(moves()).toEqual([
      { dx: 0, dy: 8 },
      { dx: 0, dy: 8 },
      { dx: 0, dy: 8 },
      { dx: 0, dy: 8 },
    ]);
  });

  it('presses on buttons, their icons and glyphs never drag', async () => {
    await start();
    const targets = [
      plus(),
      plus().querySelector('svg'),
      plus().querySelector('path'),
      minus().querySelector('path'),
      centre(),
      ...BAR_VALUES.map(bar),
    ];
    for (const el of targets) {
      press(el, 50, 50);
      await move(80, 90);
      await release();
    }
    expect(moves()).toEqual([]);
  });

  it('never waits for a move and shrugs off refused ones', async () => {
    await start();
    let answered = 0;
    fakes.ipc.answer('move_window_by', () => new Promise(() => {}));
    press(toolbar(), 0, 0);
    await move(10, 0);
    fakes.ipc.answer('move_window_by', () => {
      answered += 1;
      throw 'refused';
    });
    await move(20, 0);
    await move(30, 0);
    expect(moves()).toEqual([
      { dx: 10, dy: 0 },
      { dx: 10, dy: 0 },
      { dx: 10, dy: 0 },
    ]);
    expect(answered).toBe(2);
    await release();
  });

  it.each([
    [{ startX: 0, startY: 0, lastX: 0, lastY: 0 }, 3, 3, { dragging: true, dx: 3, dy: 3 }],
    [{ startX: 0, startY: 0, lastX: 0, lastY: 0 }, 4, 0, { dragging: false, dx: 0, dy: 0 }],
    [{ startX: 5, startY: 5, lastX: 9, lastY: 9 }, 12, 5, { dragging: true, dx: 3, dy: -4 }],
  ])('step from %j to (%i, %i)', (drag, x, y, step) => {
    expect(dragMove({ ...drag }, x, y)).toEqual(step);
  });
});

describe('the wave', () => {
  const wave = () => fakes.ipc.sent('toolbar-wave');
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function box() {
      return this.classList.contains('ov-toolbar')
        ? { left: 3, top: 6, width: 80, height: 248, right: 83, bottom: 254, x: 3, y: 6 }
        : { left: 0, top: 0, width: 0, height: 0, right: 0, bottom: 0, x: 0, y: 0 };
    });
    const real = window.getComputedStyle.bind(window);
    vi.spyOn(window, 'getComputedStyle').mockImplementation((el) => {
      const cs = real(el);
      if (!el.classList?.contains('ov-toolbar')) return cs;
      return { ...cs, borderTopWidth: '1px', borderTopLeftRadius: '100px' };
    });
    vi.stubGlobal('devicePixelRatio', 2);
    queued = new Map();
    let next = 1;
    vi.stubGlobal('requestAnimationFrame', (fn) => {
      queued.set(next, fn);
      return next++;
    });
    vi.stubGlobal('cancelAnimationFrame', (id) => queued.delete(id));
  });

  const where = { x: 3, y: 6, width: 80, height: 248, border: 1, radius: 100, scale: 2 };
  // The page's animation frames, run when the test says.
  let queued;
  const frames = (count = 2) =>
    act(async () => {
      for (let i = 0; i < count; i++) {
        const now = [...queued.values()];
        queued.clear();
        for (const fn of now) fn(0);
      }
      await settle();
    });

  it('tells the native side the percentage and where the pill lies, at start and on each change', async () => {
    await start({ mode: 'standard', opacity: 0.65 });
    await frames(1);
    expect(wave()).toEqual([]);
    await frames(1);
    expect(wave()).toEqual([{ percent: 65, ...where }]);
    await deliver('trayicon-opacity', Math.fround(0.3));
    await click(bar(90));
    // The same percentage again sends nothing.
    await deliver('shortcut-opacity', 0.9);
    expect(wave()).toEqual([
      { percent: 65, ...where },
      { percent: 30, ...where },
      { percent: 90, ...where },
    ]);
  });

  it('starts at the record percentage even when that is 50', async () => {
    await start({ mode: 'night', nightOpacity: 0.5 });
    await frames();
    expect(wave()).toEqual([{ percent: 50, ...where }]);
  });

  it('says when the page goes, so the native side stops the wave', async () => {
    await start({ mode: 'standard', opacity: 0.4 });
    await frames();
    page.unmount();
    await flush();
    expect(wave()).toEqual([{ percent: 40, ...where }, null]);
  });

  it('a level chosen before the first frame is the one the wave starts with', async () => {
    await start({ mode: 'standard', opacity: 0.4 });
    await click(bar(20));
    await frames();
    expect(wave()).toEqual([{ percent: 20, ...where }]);
  });

  it('a new size of the window moves the wave with the pill, once it has started', async () => {
    let left = 60;
    HTMLElement.prototype.getBoundingClientRect.mockImplementation(function box() {
      return this.classList.contains('ov-toolbar')
        ? { left, top: 6, width: 80, height: 248, right: left + 80, bottom: 254, x: left, y: 6 }
        : { left: 0, top: 0, width: 0, height: 0, right: 0, bottom: 0, x: 0, y: 0 };
    });
    await start({ mode: 'standard', opacity: 0.4 });
    // A resize before the first frame: the wave has not started and waits for the frame.
    await act(async () => window.dispatchEvent(new Event('resize')));
    expect(wave()).toEqual([]);
    await frames();
    expect(wave()).toEqual([{ percent: 40, ...where, x: 60 }]);
    left = 3;
    await act(async () => window.dispatchEvent(new Event('resize')));
    // The same place again sends nothing.
    await act(async () => window.dispatchEvent(new Event('resize')));
    expect(wave()).toEqual([
      { percent: 40, ...where, x: 60 },
      { percent: 40, ...where },
    ]);
    // A page gone hears no more resizes.
    page.unmount();
    await flush();
    left = 10;
    window.dispatchEvent(new Event('resize'));
    expect(wave()).toEqual([{ percent: 40, ...where, x: 60 }, { percent: 40, ...where }, null]);
  });

  it('a page gone before its first frame sends no wave, only its end', async () => {
    await start({ mode: 'standard', opacity: 0.4 });
    page.unmount();
    await frames();
    expect(wave()).toEqual([null]);
  });
});

describe('styles', () => {
  const css = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../styles/accessibility.css'), 'utf8');
  let style;
  beforeEach(() => {
    style = document.createElement('style');
    style.textContent = css;
    document.head.appendChild(style);
  });
  afterEach(() => style.remove());

  it('the pill is 80 px wide, outlined, rounded, clipped and transparent over the native fill', async () => {
    await start();
    const cs = getComputedStyle(toolbar());
    expect(cs.width).toBe('80px');
    expect(cs.paddingTop).toBe('14px');
    expect(cs.paddingLeft).toBe('0px');
    expect(cs.borderTopWidth).toBe('1px');
    expect(cs.borderTopColor).toBe('rgb(119, 119, 117)');
    expect(cs.outline).toBe('3px solid rgba(255, 255, 255, 0.5)');
    expect(cs.overflow).toBe('hidden');
    expect(cs.position).toBe('relative');
    expect(['transparent', 'rgba(0, 0, 0, 0)']).toContain(cs.backgroundColor);
  });

  it('bars, buttons and texts take their sizes and colours', async () => {
    await start({ mode: 'standard', opacity: 0.3 });
    const barStyle = getComputedStyle(bar(30));
    expect([barStyle.width, barStyle.height, barStyle.transform]).toEqual(['20px', '5px', 'scale(1.2)']);
    expect(getComputedStyle(bar(40)).backgroundColor).toBe('rgba(255, 255, 255, 0.35)');
    const circle = getComputedStyle(plus());
    expect([circle.width, circle.height, circle.fontSize]).toEqual(['40px', '40px', '25px']);
    const text = getComputedStyle(page.container.querySelector('.ov-percentage'));
    expect([text.position, text.writingMode, text.fontSize, text.fontWeight]).toEqual([
      'absolute',
      'vertical-rl',
      '9px',
      '600',
    ]);
  });

  it('under reduced motion nothing on the toolbar transitions or animates', () => {
    const media = [...style.sheet.cssRules].find((r) => r.media?.mediaText === '(prefers-reduced-motion: reduce)');
    expect(media).toBeDefined();
    const rule = media.cssRules[0];
    expect(rule.selectorText.replace(/\s+/g, ' ')).toBe('.ov-toolbar, .ov-toolbar *');
    expect(rule.style.getPropertyValue('transition')).toBe('none');
    expect(rule.style.getPropertyPriority('transition')).toBe('important');
    expect(rule.style.getPropertyValue('animation')).toBe('none');
  });
});
