// The settings and update pages as a user sees them at any size their windows can take:
// views and tabs that open at their top, open lists that stay inside the window, and the
// style rules that keep narrow windows and long translations from overflowing.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { OptionDropdown } from '../../components/OptionDropdown.jsx';
import { EDGE_MARGIN, LIST_GAP, LIST_MAX_HEIGHT, placeList } from '../../components/useListPlacement.js';
import { installFakes, settle } from '../../test/fakes.js';
import { LanguageSelector } from './LanguageSelector.jsx';
import { SettingsApp } from './SettingsApp.jsx';

const styles = join(dirname(fileURLToPath(import.meta.url)), '../../styles');
const css = (name) => readFileSync(join(styles, name), 'utf8');

let fakes;
const after = async (fn) => {
  await act(async () => {
    fn();
    await settle();
  });
  await act(() => settle());
};

beforeEach(() => {
  fakes = installFakes();
  for (const op of ['minimize', 'toggle_maximize', 'start_dragging']) {
    fakes.ipc.answer(`plugin:window|${op}`, () => {
      throw `Command plugin:window|${op} not allowed by ACL`;
    });
  }
  fakes.ipc.answer('plugin:window|is_maximized', false);
});
afterEach(() => {
  cleanup();
  fakes.remove();
  vi.restoreAllMocks();
});

describe('views and tabs open at their top', () => {
  it.each([
    ['Settings to Help', [], { button: 'Help' }],
    ['Help to About', [{ button: 'Help' }], { button: 'About' }],
    ['About back to Settings', [{ button: 'About' }], { button: 'Settings' }],
    ['General to Schedule', [], { tab: 'Schedule' }],
    ['Schedule back to General', [{ tab: 'Schedule' }], { tab: 'General' }],
  ])('%s', async (_, before, target) => {
    const { container } = render(<SettingsApp />);
    await after(() => {});
    const pick = ({ button, tab }) =>
      fireEvent.click(button ? screen.getByRole('button', { name: button }) : screen.getByRole('tab', { name: tab }));
    for (const step of before) await after(() => pick(step));
    const content = container.querySelector('.app-content');
    content.scrollTop = 480;
    await after(() => pick(target));
    expect(content.scrollTop).toBe(0);
  });
});

describe('an open list stays inside the window', () => {
  const field = (top, height = 46) => ({ top, bottom: top + height });
  const band = { top: 95, bottom: 600 };
  it.each([
    // Room below for the whole list: it opens below at its full height.
    ['room below', field(120), LIST_MAX_HEIGHT, { side: 'below', maxHeight: LIST_MAX_HEIGHT }],
    // A short list that fits below opens below although there is more room above.
    ['a short list', field(450), 60, { side: 'below', maxHeight: 60 }],
    // The language field at 800 x 600: too little room below, more above.
    ['more room above', field(335), LIST_MAX_HEIGHT, { side: 'above', maxHeight: 335 - 95 - LIST_GAP - EDGE_MARGIN }],
    // Neither side has room for all of it: the side with more, cut to that room.
    ['more room below', field(300), LIST_MAX_HEIGHT, { side: 'below', maxHeight: 600 - 346 - LIST_GAP - EDGE_MARGIN }],
    // A list taller than its own limit never grows past it.
    ['a long list', field(100), 2000, { side: 'below', maxHeight: LIST_MAX_HEIGHT }],
  ])('%s', (_, box, wanted, expected) => {
    expect(placeList(box, band, wanted)).toEqual(expected);
  });

  // A field whose box lies at `top` in an 800 x 600 window, inside the settings window's
  // scrolling content area under its tab strip.
  const inContentArea = (ui, top) => {
    const { container } = render(
      <main class="app-content">
        <div class="tab-strip" />
        {ui}
      </main>,
    );
    const rect = (t, b) => ({ top: t, bottom: b, left: 0, right: 500, width: 500, height: b - t, x: 0, y: t });
    vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(600);
    container.querySelector('.app-content').getBoundingClientRect = () => rect(50, 600);
    container.querySelector('.tab-strip').getBoundingClientRect = () => rect(50, 95);
    container.querySelector('.option-field').getBoundingClientRect = () => rect(top, top + 46);
    return container;
  };

  it('the language list near the bottom opens upwards, no taller than the room above the field', async () => {
    const container = inContentArea(<LanguageSelector />, 335);
    await after(() => fireEvent.click(container.querySelector('.language-field')));
    const list = container.querySelector('.language-list');
    expect(list.classList.contains('list-above')).toBe(true);
    expect(list.style.bottom).toBe(`calc(100% + ${LIST_GAP}px)`);
    expect(list.style.maxHeight).toBe(`${335 - 95 - LIST_GAP - EDGE_MARGIN}px`);
  });

  it('an option list with room below opens below, at most its own limit', async () => {
    const container = inContentArea(<OptionDropdown options={['linear', 'radial', 'conic']} value="conic" />, 120);
    await after(() => fireEvent.click(container.querySelector('.option-dropdown-field')));
    const list = container.querySelector('.option-list');
    expect(list.classList.contains('list-below')).toBe(true);
    expect(list.style.bottom).toBe('');
    expect(list.style.maxHeight).toBe(`${LIST_MAX_HEIGHT}px`);
  });

  it('a short list is given its rows and its borders: it does not scroll by its borders', async () => {
    // The three border kinds: 126 px of rows and padding inside 1 px borders.
    vi.spyOn(HTMLElement.prototype, 'scrollHeight', 'get').mockReturnValue(126);
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(126);
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(128);
    const container = inContentArea(<OptionDropdown options={['linear', 'radial', 'conic']} value="conic" />, 120);
    await after(() => fireEvent.click(container.querySelector('.option-dropdown-field')));
    expect(container.querySelector('.option-list').style.maxHeight).toBe('128px');
  });
});

describe('style rules that keep every size and language inside the window', () => {
  const sheets = {};
  const load = (name) => {
    if (!sheets[name]) {
      const style = document.createElement('style');
      style.textContent = css(name);
      document.head.appendChild(style);
      sheets[name] = style;
    }
  };
  afterEach(() => {
    for (const [name, style] of Object.entries(sheets)) {
      style.remove();
      delete sheets[name];
    }
    document.body.innerHTML = '';
  });
  const computed = (sheet, html, selector) => {
    load(sheet);
    document.body.innerHTML = html;
    return getComputedStyle(document.querySelector(selector));
  };

  it.each([
    // The title bar's buttons keep their width; the caption gives way and is cut short.
    ['setting.css', '<div class="titlebar-buttons"></div>', '.titlebar-buttons', { 'flex-shrink': '0' }],
    ['setting.css', '<div class="titlebar-left"></div>', '.titlebar-left', { 'min-width': '0', overflow: 'hidden' }],
    ['setting.css', '<span class="titlebar-caption"></span>', '.titlebar-caption', { 'text-overflow': 'ellipsis' }],
    // The language field's icons keep their place; its names give way.
    ['setting.css', '<span class="language-field-icons"></span>', '.language-field-icons', { 'flex-shrink': '0' }],
    [
      'setting.css',
      '<span class="language-label"><span class="language-native"></span></span>',
      '.language-native',
      { 'min-width': '0', 'text-overflow': 'ellipsis' },
    ],
    // One help column as wide as the view when it is narrower than 450 px.
    [
      'setting.css',
      '<div class="help-grid"></div>',
      '.help-grid',
      { 'grid-template-columns': 'repeat(auto-fit, minmax(min(450px, 100%), 1fr))' },
    ],
    // The Schedule footer keeps one row; long labels break inside their buttons.
    ['schedule.css', '<footer class="schedule-footer"></footer>', '.schedule-footer', { 'flex-wrap': 'nowrap' }],
    [
      'schedule.css',
      '<footer class="schedule-footer"><button></button></footer>',
      '.schedule-footer > button',
      { 'min-width': '0', 'flex-shrink': '1', 'overflow-wrap': 'anywhere' },
    ],
  ])('%s %s', (sheet, html, selector, expected) => {
    const cs = computed(sheet, html, selector);
    for (const [property, value] of Object.entries(expected)) expect(cs.getPropertyValue(property)).toBe(value);
  });

  it('the sticky tab strip lies above an open option list, whose scrolling stays in it', () => {
    load('setting.css');
    document.body.innerHTML = '<div class="tab-strip"></div>';
    const stripZ = Number(getComputedStyle(document.querySelector('.tab-strip')).zIndex);
    const controls = document.createElement('style');
    controls.textContent = readFileSync(join(styles, '../components/controls.css'), 'utf8');
    document.head.appendChild(controls);
    try {
      document.body.innerHTML = '<div class="option-list"></div>';
      const list = getComputedStyle(document.querySelector('.option-list'));
      expect(stripZ).toBeGreaterThan(Number(list.zIndex));
      expect(list.getPropertyValue('overscroll-behavior')).toBe('contain');
    } finally {
      controls.remove();
    }
  });

  // The views draw without accelerated compositing: a filter or a layer hint makes the
  // engine draw through an offscreen layer, which a later partial repaint left behind as a
  // hard-edged square (and a backdrop filter draws nothing at all).
  it('the update page draws its glows and the logo shadow without filters or layers', () => {
    load('update.css');
    const rules = [...sheets['update.css'].sheet.cssRules].filter((r) => r.style);
    for (const rule of rules) {
      for (const property of ['filter', 'backdrop-filter', '-webkit-backdrop-filter', 'will-change']) {
        expect([rule.selectorText, rule.style.getPropertyValue(property)]).toEqual([rule.selectorText, '']);
      }
    }
    const glow = rules.find((r) => r.selectorText === '.update-logo-wrap::before');
    expect(glow.style.getPropertyValue('box-shadow')).toBe('0 10px 20px rgba(6, 147, 255, 0.35)');
  });

  it('the About view draws the logo shadow without a filter', () => {
    load('setting.css');
    const rules = [...sheets['setting.css'].sheet.cssRules].filter((r) => r.selectorText?.includes('about-logo'));
    for (const rule of rules)
      expect([rule.selectorText, rule.style.getPropertyValue('filter')]).toEqual([rule.selectorText, '']);
    const shadow = rules.find((r) => r.selectorText === '.about-logo-wrap::before');
    expect(shadow.style.getPropertyValue('box-shadow')).toBe('0 10px 24px rgba(0, 0, 0, 0.3)');
  });
});
