import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { defaultSettings, SETTINGS_KEY } from '../../services/settings.js';
import { installFakes, settle } from '../../test/fakes.js';
import { BUSY_MS, FORM_FIELDS, ScheduleTab } from './ScheduleTab.jsx';

const at = (hh, mm = 0) => new Date(2025, 5, 10, hh, mm);
let fakes;

afterEach(() => {
  cleanup();
  fakes?.remove();
  fakes = undefined;
  vi.useRealTimers();
});

// Opens the tab at `time` over a stored record (the defaults with `fields` laid over them;
// nothing stored when `fields` is null) and other stored keys, and lets its listeners attach.
async function open({ time = at(10), fields = {}, others = {} } = {}) {
  vi.useFakeTimers();
  vi.setSystemTime(time);
  const seed = { ...others };
  if (fields !== null) seed[SETTINGS_KEY] = JSON.stringify({ ...defaultSettings, ...fields });
  fakes = installFakes(seed);
  const view = render(<ScheduleTab />);
  await act(() => settle());
  const { container } = view;
  const q = (selector) => container.querySelector(selector);
  const byLabel = (label) => view.getByLabelText(label);
  return {
    ...view,
    q,
    byLabel,
    stored: () => JSON.parse(fakes.storage.getItem(SETTINGS_KEY)),
    storedText: () => fakes.storage.getItem(SETTINGS_KEY),
    // The value shown beside a slider's title ("35%", "5s").
    shown: (title) =>
      [...container.querySelectorAll('.schedule-value-row')]
        .find((row) => row.querySelector('.field-title').textContent === title)
        .querySelector('.text-accent').textContent,
    outlined: () =>
      ['schedule-general', 'day-card', 'night-card'].filter((c) => q(`.${c}`).classList.contains('highlight-outline')),
    litSegment: () => q('.segment.lit').textContent,
    button: (text) => view.getByText(text).closest('button'),
  };
}

const deliver = (event, payload) => act(() => fakes.ipc.deliver(event, payload));
const pass = (ms) => act(() => vi.advanceTimersByTime(ms));
// Flips a switch and waits out its busy time.
async function flip(input) {
  fireEvent.click(input);
  await pass(400);
}
const sentEvents = () => fakes.ipc.log.filter((e) => e[0] === 'emit').map((e) => e[1]);

describe('opening the tab', () => {
  it.each([
    // stored mode, time, outlined card (the clock's mode), lit segment
    ['standard', at(10), 'day-card', 'Schedule'],
    ['day', at(20), 'night-card', 'Schedule'],
    ['night', at(17), 'schedule-general', 'Standard'],
    ['day', at(8), 'day-card', 'Schedule'],
  ])('with stored mode %s at %s shows the mode of the clock and stores nothing', async (mode, time, card, segment) => {
    const tab = await open({ time, fields: { mode } });
    const before = tab.storedText();
    expect(tab.outlined()).toEqual([card]);
    expect(tab.litSegment()).toBe(segment);
    expect(tab.storedText()).toBe(before);
    expect(tab.stored().mode).toBe(mode);
    expect(fakes.storage.writes).toEqual([]);
    // The one read of the record tells the native side the stored shortcuts.
    expect(fakes.ipc.sent('reg-shortcuts')).toEqual([
      { increase: 'control+ArrowUp', decrease: 'control+ArrowDown', quit: 'shift+control+KeyQ' },
    ]);
  });

  it('fills the form from the stored record and shows the values with their units', async () => {
    const tab = await open({ time: at(17) });
    expect(tab.shown('Manual Brightness')).toBe('50%');
    expect(tab.shown('Animation Speed')).toBe('5s');
    expect(tab.shown('Effect Width')).toBe('1px');
    expect(tab.shown('Effect Radius')).toBe('0px');
    expect(tab.shown('Day Brightness')).toBe('35%');
    expect(tab.shown('Night Brightness')).toBe('50%');
    expect(tab.byLabel('Overlay Color').value).toBe('#000000');
    expect(tab.byLabel('Day Color').value).toBe('#1d1812');
    expect(tab.byLabel('Night Color').value).toBe('#201b0a');
    expect(tab.q('.option-dropdown-field').textContent).toBe('Conic');
    expect([...tab.q('.day-card').querySelectorAll('.time-field')].map((f) => f.textContent)).toEqual([
      '08:00',
      '16:00',
    ]);
    expect([...tab.q('.night-card').querySelectorAll('.time-field')].map((f) => f.textContent)).toEqual([
      '19:00',
      '04:00',
    ]);
  });

  it('brings each slider value into its slider range as it is shown and saved', async () => {
    const fields = { opacity: 1.4, dayOpacity: -0.2, prismSpeed: '30', prismWidth: 0, prismRadius: 250 };
    const tab = await open({ time: at(17), fields });
    expect(
      ['Manual Brightness', 'Day Brightness', 'Animation Speed', 'Effect Width', 'Effect Radius'].map(tab.shown),
    ).toEqual(['100%', '0%', '20s', '1px', '200px']);
    expect(fakes.ipc.sent('config-changed')).toEqual([]);
    fireEvent.click(tab.button('Save Configuration'));
    expect(tab.stored()).toMatchObject({ opacity: 1, dayOpacity: 0, prismSpeed: 20, prismWidth: 1, prismRadius: 200 });
  });

  it('listens while mounted and stops when it goes away', async () => {
    const tab = await open();
    for (const e of ['shortcut-opacity', 'accessibility-opacity', 'trayicon-opacity', 'shift-changed']) {
      expect(fakes.ipc.listening(e)).toBe(true);
    }
    tab.unmount();
    expect(fakes.ipc.listeners.size).toBe(0);
  });
});

describe('Save Configuration', () => {
  it('at 10:00 with the day window switched on stores mode "day", announces it and outlines the day card', async () => {
    const tab = await open({ time: at(10), fields: { canUseDayMode: false, mode: 'standard' } });
    expect(tab.outlined()).toEqual(['schedule-general']);
    await flip(tab.byLabel('Day Mode'));
    fireEvent.input(tab.byLabel('Manual Brightness'), { target: { value: '0.8' } });
    fireEvent.click(tab.button('Save Configuration'));

    const stored = tab.stored();
    expect(stored.mode).toBe('day');
    expect(stored.canUseDayMode).toBe(true);
    expect(stored.opacity).toBe(0.8);
    expect(Object.keys(stored)).toEqual(Object.keys(defaultSettings));
    expect(fakes.ipc.sent('config-changed')).toEqual([stored]);
    await pass(0);
    expect(tab.outlined()).toEqual(['day-card']);
    expect(tab.litSegment()).toBe('Schedule');
  });

  it('with both schedules off stores mode "standard"', async () => {
    const tab = await open({ time: at(22), fields: { mode: 'night' } });
    expect(tab.outlined()).toEqual(['night-card']);
    await flip(tab.byLabel('Day Mode'));
    await flip(tab.byLabel('Night Mode'));
    fireEvent.click(tab.button('Save Configuration'));
    expect(tab.stored()).toMatchObject({ mode: 'standard', canUseDayMode: false, canUseNightMode: false });
    expect(fakes.ipc.sent('config-changed')[0].mode).toBe('standard');
    await pass(0);
    expect(tab.outlined()).toEqual(['schedule-general']);
  });

  it('stores the 17 form values and the mode, keeps the shortcuts and keys it does not know', async () => {
    const tab = await open({ time: at(17), fields: { increase: 'alt+KeyU', extra: 7 } });
    fireEvent.input(tab.byLabel('Night Color'), { target: { value: '#336699' } });
    tab.q('.night-card [role="spinbutton"]').focus();
    for (const key of '1830') fireEvent.keyDown(document.activeElement, { key });
    fireEvent.input(tab.byLabel('Effect Radius'), { target: { value: '12.5' } });
    fireEvent.click(tab.button('Save Configuration'));
    const stored = tab.stored();
    expect(stored).toMatchObject({ nightColor: '#336699', nightFrom: '18:30', nightTo: '04:00', prismRadius: 12.5 });
    expect(stored).toMatchObject({ increase: 'alt+KeyU', extra: 7, mode: 'standard' });
    // Saving re-reads the record, which tells the native side the shortcuts stored before.
    expect(fakes.ipc.sent('reg-shortcuts').at(-1).increase).toBe('alt+KeyU');
    const sent = fakes.ipc.sent('config-changed')[0];
    expect(sent).toEqual(stored);
    expect(FORM_FIELDS).toHaveLength(17);
  });

  it('saves the border settings as they stand while the effect is off and greyed', async () => {
    const tab = await open({
      time: at(17),
      fields: { prismMode: 'linear', prismSpeed: 7.5, prismWidth: 4, prismRadius: 20 },
    });
    await flip(tab.byLabel('Prismatic Effect'));
    expect(tab.q('.schedule-prism-row').classList.contains('disabled')).toBe(true);
    expect(tab.shown('Animation Speed')).toBe('7.5s');
    fireEvent.click(tab.button('Save Configuration'));
    expect(tab.stored()).toMatchObject({
      isPrismEnabled: false,
      prismMode: 'linear',
      prismSpeed: 7.5,
      prismWidth: 4,
      prismRadius: 20,
    });
  });

  it('greys a schedule card’s fields while its switch is off', async () => {
    const tab = await open({ time: at(17) });
    expect(tab.q('.day-card .schedule-card-body').classList.contains('disabled')).toBe(false);
    await flip(tab.byLabel('Day Mode'));
    expect(tab.q('.day-card .schedule-card-body').classList.contains('disabled')).toBe(true);
    expect(tab.q('.night-card .schedule-card-body').classList.contains('disabled')).toBe(false);
  });
});

describe('the busy time after either button', () => {
  it.each(['Save Configuration', 'Reset Default'])(
    'after %s both buttons show "Saving..." for 2,000 ms',
    async (label) => {
      const tab = await open({ time: at(17) });
      const [reset, save] = tab.q('.schedule-footer').querySelectorAll('button');
      fireEvent.click(label === 'Reset Default' ? reset : save);
      await pass(0);
      const busy = () => ({
        tab: tab.q('.schedule-tab').classList.contains('disabled'),
        disabled: [reset.disabled, save.disabled],
        texts: [reset.textContent, save.textContent],
        spinners: [reset, save].map((b) => b.querySelector('.spin') !== null),
      });
      expect(busy()).toEqual({
        tab: true,
        disabled: [true, true],
        texts: ['Saving...', 'Saving...'],
        spinners: [true, true],
      });
      await pass(BUSY_MS - 1);
      expect(busy().tab).toBe(true);
      await pass(1);
      expect(busy()).toEqual({
        tab: false,
        disabled: [false, false],
        texts: ['Reset Default', 'Save Configuration'],
        spinners: [false, false],
      });
    },
  );
});

describe('Reset Default', () => {
  it('stores and shows the defaults, announces them and registers the default shortcuts, keeping language and theme', async () => {
    const tab = await open({
      time: at(20),
      fields: {
        opacity: 0.9,
        nightOpacity: 0.8,
        increase: 'alt+KeyU',
        decrease: 'alt+KeyD',
        quit: 'alt+KeyQ',
        mode: 'day',
        extra: 1,
      },
      others: { 'ombravista-language': 'fr', 'ombravista-theme': 'light', 'omvst-accessibility': 'false' },
    });
    expect(tab.shown('Night Brightness')).toBe('80%');
    fakes.ipc.log.length = 0;
    fireEvent.click(tab.button('Reset Default'));

    const expected = { ...defaultSettings, mode: 'night' };
    expect(tab.stored()).toEqual(expected);
    expect(sentEvents()).toEqual(['reg-shortcuts', 'config-changed', 'reg-shortcuts']);
    const [fromRead, config, whole] = fakes.ipc.log.map((e) => e[2]);
    expect(fromRead).toEqual({
      increase: 'control+ArrowUp',
      decrease: 'control+ArrowDown',
      quit: 'shift+control+KeyQ',
    });
    expect(config).toEqual(expected);
    expect(whole).toEqual(expected);
    expect(fakes.storage.getItem('ombravista-language')).toBe('fr');
    expect(fakes.storage.getItem('ombravista-theme')).toBe('light');
    expect(fakes.storage.getItem('omvst-accessibility')).toBe('false');
    await pass(0);
    expect(tab.shown('Night Brightness')).toBe('50%');
    expect(tab.shown('Manual Brightness')).toBe('50%');
    expect(tab.outlined()).toEqual(['night-card']);
  });
});

describe('levels set elsewhere', () => {
  it.each([
    // event, time (mode), level, slider shown, field
    ['trayicon-opacity', at(22), 0.3, 'Night Brightness', 'nightOpacity'],
    ['shortcut-opacity', at(10), 0.4, 'Day Brightness', 'dayOpacity'],
    ['accessibility-opacity', at(17), 0.72, 'Manual Brightness', 'opacity'],
    ['trayicon-opacity', at(3), 1, 'Night Brightness', 'nightOpacity'],
  ])('"%s" at %s sets that mode’s slider and stores nothing', async (event, time, level, title, field) => {
    const tab = await open({ time });
    const before = tab.storedText();
    const writes = fakes.storage.writes.length;
    await deliver(event, level);
    expect(tab.shown(title)).toBe(`${Math.round(level * 100)}%`);
    expect(Number(tab.byLabel(title).value)).toBe(level);
    expect(tab.storedText()).toBe(before);
    expect(fakes.storage.writes.length).toBe(writes);
    // The level is now the tab's: a save stores it.
    fireEvent.click(tab.button('Save Configuration'));
    expect(tab.stored()[field]).toBe(level);
  });

  it.each([
    [0.456, 0.46],
    [0.1234, 0.12],
    [0.999, 1],
  ])('rounds %s to two decimals (%s)', async (payload, level) => {
    const tab = await open({ time: at(17) });
    await deliver('shortcut-opacity', payload);
    fireEvent.click(tab.button('Save Configuration'));
    expect(tab.stored().opacity).toBe(level);
  });

  it('drops every other unsaved edit: the colour goes back to the stored one', async () => {
    const tab = await open({ time: at(10) });
    fireEvent.input(tab.byLabel('Overlay Color'), { target: { value: '#ff0000' } });
    fireEvent.input(tab.byLabel('Night Brightness'), { target: { value: '0.9' } });
    expect(tab.q('.schedule-standard-row .color-text').textContent).toBe('#ff0000');
    await deliver('shortcut-opacity', 0.4);
    await pass(0);
    expect(tab.q('.schedule-standard-row .color-text').textContent).toBe('#000000');
    expect(tab.shown('Night Brightness')).toBe('50%');
    expect(tab.shown('Day Brightness')).toBe('40%');
  });

  it('ignores a payload that is not a level', async () => {
    const tab = await open({ time: at(17) });
    await deliver('trayicon-opacity', 'loud');
    await deliver('trayicon-opacity', null);
    expect(tab.shown('Manual Brightness')).toBe('50%');
  });
});

describe('"shift-changed"', () => {
  it('stores the new mode at once and moves the outline', async () => {
    const tab = await open({ time: at(17) });
    await deliver('shift-changed', 'night');
    expect(tab.stored().mode).toBe('night');
    expect(tab.outlined()).toEqual(['night-card']);
    expect(tab.litSegment()).toBe('Schedule');
    // Later levels go to the new mode.
    await deliver('trayicon-opacity', 0.2);
    expect(tab.shown('Night Brightness')).toBe('20%');
  });

  it('ignores a text that is not a mode', async () => {
    const tab = await open({ time: at(17) });
    const before = tab.storedText();
    await deliver('shift-changed', 'dusk');
    expect(tab.storedText()).toBe(before);
    expect(tab.outlined()).toEqual(['schedule-general']);
  });
});
