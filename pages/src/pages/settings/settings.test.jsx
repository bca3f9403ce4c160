// The settings window's page against a fake shell: the frame (title bar, splash, views,
// guards, the update found at opening) and the General tab.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ShortcutField, shortcutOfKeyPress } from '../../components/ShortcutField.jsx';
import { initTranslations } from '../../i18n/index.js';
import ja from '../../i18n/locales/ja.js';
import { SETTINGS_KEY } from '../../services/settings.js';
import { PENDING_UPDATE_KEY } from '../../services/updateService.js';
import { RESIZED_EVENT } from '../../shell/window.js';
import { installFakes, settle } from '../../test/fakes.js';
import { GeneralTab } from './GeneralTab.jsx';
import { installPageGuards, isReloadKey } from './pageGuards.js';
import { SettingsApp } from './SettingsApp.jsx';
import { Splash } from './Splash.jsx';
import { TitleBar, TOOLTIP_DELAY } from './TitleBar.jsx';

const REFUSED = (key) => () => {
  throw `Command ${key} not allowed by ACL`;
};
// What the program's capability table lets a page do with its own window.
function refuseLikeTheProgram(ipc) {
  for (const op of ['minimize', 'toggle_maximize', 'start_dragging'])
    ipc.answer(`plugin:window|${op}`, REFUSED(`plugin:window|${op}`));
  ipc.answer('plugin:window|is_maximized', false);
  ipc.answer('app_is_maximized', false);
}

const OLD = { increase: 'alt+KeyI', decrease: 'alt+KeyD', quit: 'alt+KeyQ' };
const UPDATE = {
  version: '2.2.0',
  download_url: 'https://example.invalid/x',
  file_type: 'AppImage',
  is_force_update: false,
  notes: 'Line one\nLine two',
  size: '12 MB',
};
const FORCED = { ...UPDATE, is_force_update: true };

let fakes;
const commands = () => fakes.ipc.log.filter((e) => e[0] === 'invoke').map((e) => e[1]);
// Runs `fn`, then lets the page's promises and the effects they cause run out.
const after = async (fn) => {
  await act(async () => {
    fn();
    await settle();
  });
  await act(() => settle());
};
const advance = (ms) =>
  act(async () => {
    vi.advanceTimersByTime(ms);
    await settle();
  });

beforeEach(() => {
  vi.useFakeTimers();
  fakes = installFakes({ [SETTINGS_KEY]: JSON.stringify(OLD) });
  document.documentElement.removeAttribute('data-theme');
});
afterEach(() => {
  cleanup();
  fakes.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('shortcut recorder', () => {
  const key = (k, code, mods = {}) => ({
    key: k,
    code,
    shiftKey: false,
    altKey: false,
    ctrlKey: false,
    metaKey: false,
    ...mods,
  });
  // Every text is what the native side registers and reports for that press: modifiers in
  // the order shift, control, alt, super, then the key's code value.
  it.each([
    ['Ctrl+Shift+A', key('A', 'KeyA', { ctrlKey: true, shiftKey: true }), 'shift+control+KeyA'],
    ['Alt+Ctrl+K', key('k', 'KeyK', { ctrlKey: true, altKey: true }), 'control+alt+KeyK'],
    ['Ctrl+Shift+Alt+K', key('K', 'KeyK', { ctrlKey: true, altKey: true, shiftKey: true }), 'shift+control+alt+KeyK'],
    ['Super+Ctrl+E', key('e', 'KeyE', { ctrlKey: true, metaKey: true }), 'control+super+KeyE'],
    ['Ctrl+ArrowUp', key('ArrowUp', 'ArrowUp', { ctrlKey: true }), 'control+ArrowUp'],
    ['Ctrl+F5', key('F5', 'F5', { ctrlKey: true }), 'control+F5'],
    ['F24 alone', key('F24', 'F24'), 'F24'],
    ['Ctrl+1', key('1', 'Digit1', { ctrlKey: true }), 'control+Digit1'],
    ['Shift+Ctrl+1 (types "!")', key('!', 'Digit1', { ctrlKey: true, shiftKey: true }), 'shift+control+Digit1'],
    ['Ctrl+Numpad 7', key('7', 'Numpad7', { ctrlKey: true }), 'control+Numpad7'],
    ['Ctrl+Numpad plus', key('+', 'NumpadAdd', { ctrlKey: true }), 'control+NumpadAdd'],
    ['Ctrl+minus', key('-', 'Minus', { ctrlKey: true }), 'control+Minus'],
    ['Alt+comma', key(',', 'Comma', { altKey: true }), 'alt+Comma'],
    ['Ctrl+space', key(' ', 'Space', { ctrlKey: true }), 'control+Space'],
    ['Ctrl+Home', key('Home', 'Home', { ctrlKey: true }), 'control+Home'],
    ['Ctrl+Page Down', key('PageDown', 'PageDown', { ctrlKey: true }), 'control+PageDown'],
    ['the play key', key('MediaPlayPause', 'MediaPlayPause'), 'MediaPlayPause'],
    ['Ctrl+Escape', key('Escape', 'Escape', { ctrlKey: true }), 'control+Escape'],
    // A letter goes by the character typed: the native side grabs the key that types it.
    ['Ctrl+Q on a French layout (the key at code KeyA)', key('q', 'KeyA', { ctrlKey: true }), 'control+KeyQ'],
    // A key event without a code value still names its key.
    ['a digit without a code', key('5', '', { altKey: true }), 'alt+Digit5'],
    ['a slash without a code', key('/', '', { altKey: true }), 'alt+Slash'],
    // Incomplete or impossible: the recorder keeps waiting.
    ['Shift alone', key('Shift', 'ShiftLeft', { shiftKey: true }), null],
    ['Ctrl held, before another key', key('Control', 'ControlLeft', { ctrlKey: true }), null],
    ['Meta alone', key('Meta', 'MetaLeft', { metaKey: true }), null],
    ['AltGr alone', key('AltGraph', 'AltRight'), null],
    ['a key the native side cannot grab', key('ContextMenu', 'ContextMenu', { ctrlKey: true }), null],
    ['a letter of another alphabet on a key without a code', key('й', '', { ctrlKey: true }), null],
  ])('%s records %j', (_, press, expected) => {
    expect(shortcutOfKeyPress(press)).toBe(expected);
  });

  it('tells when it starts and stops listening, and waits on for a complete shortcut', () => {
    const onChange = vi.fn();
    const onListening = vi.fn();
    const { container, unmount } = render(
      <ShortcutField
        title="T"
        hint="H"
        placeholder="P"
        value="control+ArrowUp"
        onChange={onChange}
        onListening={onListening}
      />,
    );
    const box = container.querySelector('input');
    fireEvent.focus(box);
    fireEvent.click(box);
    expect(onListening.mock.calls).toEqual([[true]]);
    act(() => fireEvent.keyDown(box, { key: 'Control', code: 'ControlLeft', ctrlKey: true }));
    expect(onChange).not.toHaveBeenCalled();
    expect(box.value).toBe('Press keys...');
    act(() => fireEvent.keyDown(box, { key: 'F5', code: 'F5', ctrlKey: true }));
    expect(onChange).toHaveBeenCalledWith('control+F5');
    fireEvent.blur(box);
    expect(onListening.mock.calls).toEqual([[true], [false]]);
    fireEvent.focus(box);
    unmount();
    // Going away while listening ends the listening too.
    expect(onListening.mock.calls).toEqual([[true], [false], [true], [false]]);
  });

  it('takes real key presses in the box, cancels their default and shows the prompt after a click', () => {
    const onChange = vi.fn();
    const { container, rerender } = render(
      <ShortcutField
        title="T"
        hint="H"
        placeholder="Click and press keys"
        value="control+ArrowUp"
        onChange={onChange}
      />,
    );
    const box = container.querySelector('input');
    expect(box.readOnly).toBe(true);
    fireEvent.click(box);
    expect(box.value).toBe('Press keys...');
    expect(onChange).not.toHaveBeenCalled();
    const press = new KeyboardEvent('keydown', {
      key: 'A',
      code: 'KeyA',
      ctrlKey: true,
      shiftKey: true,
      bubbles: true,
      cancelable: true,
    });
    act(() => box.dispatchEvent(press));
    expect(press.defaultPrevented).toBe(true);
    expect(onChange).toHaveBeenCalledWith('shift+control+KeyA');
    rerender(
      <ShortcutField
        title="T"
        hint="H"
        placeholder="Click and press keys"
        value="shift+control+KeyA"
        onChange={onChange}
      />,
    );
    expect(box.value).toBe('shift+control+KeyA');
    rerender(<ShortcutField title="T" hint="H" placeholder="Click and press keys" value="" onChange={onChange} />);
    expect(box.value).toBe('');
    expect(box.placeholder).toBe('Click and press keys');
  });
});

describe('General tab', () => {
  const boxes = (c) => [...c.querySelectorAll('.shortcut-input')];
  const switches = (c) => [...c.querySelectorAll('.toggle-switch input')];

  it('opens with the stored record, sending reg-shortcuts with its texts, and the stored switches', async () => {
    fakes.ipc.answer('plugin:autostart|is_enabled', true);
    fakes.storage.setItem('omvst-accessibility', 'false');
    const { container } = render(<GeneralTab />);
    await after(() => {});
    expect(boxes(container).map((b) => b.value)).toEqual([OLD.increase, OLD.decrease, OLD.quit]);
    expect(fakes.ipc.sent('reg-shortcuts')).toEqual([OLD]);
    expect(switches(container).map((s) => s.checked)).toEqual([true, false]);
  });

  it('Save Shortcuts stores the texts and sends reg-shortcuts (old texts), reg-shortcuts (new) and sync-shortcuts', async () => {
    const { container } = render(<GeneralTab />);
    await after(() => {});
    fakes.ipc.log.length = 0;
    act(() => fireEvent.keyDown(boxes(container)[0], { key: 'U', ctrlKey: true, shiftKey: true }));
    act(() => fireEvent.keyDown(boxes(container)[2], { key: 'F5', code: 'F5', ctrlKey: true }));
    const NEW = { increase: 'shift+control+KeyU', decrease: OLD.decrease, quit: 'control+F5' };
    await after(() => fireEvent.click(screen.getByText('Save Shortcuts')));
    const events = fakes.ipc.log.filter((e) => e[0] === 'emit').map((e) => [e[1], e[2]]);
    expect(events).toEqual([
      ['reg-shortcuts', OLD],
      ['reg-shortcuts', NEW],
      ['sync-shortcuts', NEW],
    ]);
    expect(JSON.parse(fakes.storage.getItem(SETTINGS_KEY))).toMatchObject(NEW);
    // Busy for two seconds: greyed, no input, the button says so.
    expect(container.querySelector('.general-tab').classList.contains('disabled')).toBe(true);
    expect(screen.getByText('Saving...')).toBeTruthy();
    await advance(1999);
    expect(container.querySelector('.general-tab').classList.contains('disabled')).toBe(true);
    await advance(1);
    expect(container.querySelector('.general-tab').classList.contains('disabled')).toBe(false);
    expect(screen.getByText('Save Shortcuts')).toBeTruthy();
  });

  it('Save Shortcuts with unchanged texts still stores them and sends the three events', async () => {
    render(<GeneralTab />);
    await after(() => {});
    fakes.ipc.log.length = 0;
    fakes.storage.writes.length = 0;
    await after(() => fireEvent.click(screen.getByText('Save Shortcuts')));
    expect(fakes.ipc.log.filter((e) => e[0] === 'emit').map((e) => e[1])).toEqual([
      'reg-shortcuts',
      'reg-shortcuts',
      'sync-shortcuts',
    ]);
    expect(fakes.storage.writes.map((w) => w[0])).toEqual([SETTINGS_KEY]);
  });

  it.each([
    [
      'a text the native side cannot parse',
      { increase: 'control+f5' },
      'increase',
      'This shortcut cannot be registered',
    ],
    ['a digit in the old form', { decrease: 'control+Key1' }, 'decrease', 'This shortcut cannot be registered'],
    ['modifiers out of the reported order', { quit: 'alt+control+KeyQ' }, 'quit', 'This shortcut cannot be registered'],
    ['an empty text', { quit: '' }, 'quit', 'This shortcut cannot be registered'],
    ['two actions on one combination', { decrease: OLD.increase }, 'decrease', 'already used by another action'],
  ])(
    'Save Shortcuts refuses %s: nothing stored or sent, the field marked and the reason shown',
    async (_, stored, field, reason) => {
      fakes.storage.setItem(SETTINGS_KEY, JSON.stringify({ ...OLD, ...stored }));
      const { container } = render(<GeneralTab />);
      await after(() => {});
      fakes.ipc.log.length = 0;
      fakes.storage.writes.length = 0;
      await after(() => fireEvent.click(screen.getByText('Save Shortcuts')));
      expect(fakes.ipc.sent('reg-shortcuts')).toEqual([]);
      expect(fakes.ipc.sent('sync-shortcuts')).toEqual([]);
      expect(fakes.storage.writes).toEqual([]);
      const index = ['increase', 'decrease', 'quit'].indexOf(field);
      expect(boxes(container).map((b) => b.classList.contains('invalid'))).toEqual([0, 1, 2].map((i) => i === index));
      expect(screen.getByRole('alert').textContent).toContain(reason);
      // Recording the field again clears the refusal, and the save goes through.
      act(() => fireEvent.keyDown(boxes(container)[index], { key: 'F7', code: 'F7', altKey: true }));
      expect(screen.queryByRole('alert')).toBeNull();
      await after(() => fireEvent.click(screen.getByText('Save Shortcuts')));
      expect(JSON.parse(fakes.storage.getItem(SETTINGS_KEY))[field]).toBe('alt+F7');
    },
  );

  it('pauses the global shortcuts while a recorder has the focus, and when the page goes', async () => {
    const { container } = render(<GeneralTab />);
    await after(() => {});
    fakes.ipc.log.length = 0;
    await after(() => fireEvent.focus(boxes(container)[2]));
    await after(() => fireEvent.blur(boxes(container)[2]));
    await after(() => fireEvent.focus(boxes(container)[0]));
    await after(() => window.dispatchEvent(new Event('pagehide')));
    expect(fakes.ipc.sent('shortcut-recording')).toEqual([true, false, true, false]);
  });

  it('start at login switched on and then off calls enable, then disable', async () => {
    fakes.ipc.answer('plugin:autostart|is_enabled', false);
    const { container } = render(<GeneralTab />);
    await after(() => {});
    const autostart = () => commands().filter((c) => c.startsWith('plugin:autostart|'));
    await after(() => fireEvent.click(switches(container)[0]));
    await advance(400);
    expect(autostart()).toEqual(['plugin:autostart|is_enabled', 'plugin:autostart|enable']);
    expect(switches(container)[0].checked).toBe(true);
    await after(() => fireEvent.click(switches(container)[0]));
    await advance(400);
    expect(autostart()).toEqual(['plugin:autostart|is_enabled', 'plugin:autostart|enable', 'plugin:autostart|disable']);
    expect(switches(container)[0].checked).toBe(false);
  });

  it('a failed start-at-login change is written to the console and keeps the state', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    fakes.ipc.answer('plugin:autostart|is_enabled', () => {
      throw 'no entry';
    });
    fakes.ipc.answer('plugin:autostart|enable', () => {
      throw 'read-only folder';
    });
    const { container } = render(<GeneralTab />);
    await after(() => {});
    expect(error).toHaveBeenCalledWith('Failed to check startup status:', 'no entry');
    await after(() => fireEvent.click(switches(container)[0]));
    await advance(400);
    expect(error).toHaveBeenCalledWith('Failed to update startup configuration:', 'read-only folder');
    // The state stayed off, so the next flip asks for enable again.
    await after(() => fireEvent.click(switches(container)[0]));
    await advance(400);
    expect(commands().filter((c) => c === 'plugin:autostart|enable')).toHaveLength(2);
  });

  it.each([
    ['on (nothing stored)', 'hideAccessibilityWindow', 'false', null],
    ['off', 'openAccessibilityWindow', 'true', 'false'],
  ])('the toolbar switch from %s calls %s and stores %s', async (_, command, expected, stored) => {
    if (stored !== null) fakes.storage.setItem('omvst-accessibility', stored);
    const { container } = render(<GeneralTab />);
    await after(() => {});
    await after(() => fireEvent.click(switches(container)[1]));
    await advance(400);
    expect(commands()).toContain(command);
    expect(fakes.storage.getItem('omvst-accessibility')).toBe(expected);
  });

  it('a failed toolbar command stores nothing and is written to the console', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    fakes.ipc.answer('hideAccessibilityWindow', () => {
      throw 'no window';
    });
    const { container } = render(<GeneralTab />);
    await after(() => fireEvent.click(switches(container)[1]));
    await advance(400);
    expect(fakes.storage.getItem('omvst-accessibility')).toBeNull();
    expect(error).toHaveBeenCalledWith('Failed to update accessibility configuration:', 'no window');
  });

  it('the theme switch applies and stores light after 400 ms; the lit segment changes nothing', async () => {
    const { container } = render(<GeneralTab />);
    await after(() => {});
    // Opening takes the default and stores it.
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    expect(fakes.storage.getItem('ombravista-theme')).toBe('dark');
    const [light, dark] = container.querySelectorAll('.segment');
    fakes.storage.writes.length = 0;
    await after(() => fireEvent.click(dark));
    await advance(400);
    expect(fakes.storage.writes).toEqual([]);
    await after(() => fireEvent.click(light));
    await advance(399);
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    await advance(1);
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
    expect(fakes.storage.getItem('ombravista-theme')).toBe('light');
  });

  it('takes the document theme when none is stored', async () => {
    document.documentElement.setAttribute('data-theme', 'light');
    render(<GeneralTab />);
    await after(() => {});
    expect(fakes.storage.getItem('ombravista-theme')).toBe('light');
  });

  describe('updates section', () => {
    const status = (c) => c.querySelector('.updates-status');
    const check = (c) => after(() => fireEvent.click(c.querySelector('.updates-check')));

    it('shows the idle line, checks, and says up to date when nothing is offered', async () => {
      let finish;
      fakes.ipc.answer('checkUpdate', () => new Promise((r) => (finish = r)));
      const { container } = render(<GeneralTab />);
      await after(() => {});
      expect(status(container).textContent).toBe('Check for the latest features and security updates.');
      await check(container);
      expect(status(container).textContent).toBe('Checking for updates...');
      expect(container.querySelector('.updates-check').disabled).toBe(true);
      expect(container.querySelector('.updates-check').textContent).toBe('Checking...');
      await after(() => finish(null));
      expect(status(container).textContent).toBe('Your application is up to date.');
      expect(container.querySelector('.updates-now')).toBeNull();
      expect(container.querySelector('.release-notes')).toBeNull();
    });

    it('a check that fails says so, in the error colour, and never reads as up to date', async () => {
      fakes.ipc.answer('checkUpdate', () => Promise.reject('error sending request for url'));
      const { container } = render(<GeneralTab />);
      await check(container);
      expect(status(container).textContent).toBe('The update check failed. Check your connection and try again.');
      expect(status(container).classList.contains('status-failed')).toBe(true);
      expect(container.querySelector('.updates-check').disabled).toBe(false);
      expect(container.querySelector('.updates-now')).toBeNull();
      // The next check that gets an answer says what it found.
      fakes.ipc.answer('checkUpdate', null);
      await check(container);
      expect(status(container).textContent).toBe('Your application is up to date.');
    });

    it('a failed check after one that found an update takes its offer away and hands nothing on', async () => {
      const onTriggerUpdate = vi.fn();
      fakes.ipc.answer('checkUpdate', UPDATE);
      const { container } = render(<GeneralTab onTriggerUpdate={onTriggerUpdate} />);
      await check(container);
      expect(container.querySelector('.updates-now')).not.toBeNull();
      fakes.ipc.answer('checkUpdate', () => Promise.reject('timed out'));
      await check(container);
      expect(status(container).classList.contains('status-failed')).toBe(true);
      expect(status(container).textContent).toBe('The update check failed. Check your connection and try again.');
      expect(container.querySelector('.updates-now')).toBeNull();
      expect(container.querySelector('.release-notes')).toBeNull();
      expect(onTriggerUpdate).not.toHaveBeenCalled();
    });

    it.each([
      ['an update found', UPDATE, 'New version available: v2.2.0 (12 MB)', true],
      ['no update offered', null, 'Your application is up to date.', false],
    ])('a check that answers while the local storage fails: %s, not a failed check', async (_n, answer, text, now) => {
      fakes.ipc.answer('checkUpdate', answer);
      const { container } = render(<GeneralTab />);
      fakes.storage.setItem = () => {
        throw new Error('quota');
      };
      fakes.storage.removeItem = () => {
        throw new Error('quota');
      };
      await check(container);
      expect(status(container).textContent).toBe(text);
      expect(Boolean(container.querySelector('.updates-now'))).toBe(now);
    });

    it('an optional update is shown with its notes and size, and Update Now opens the update window for it', async () => {
      const onTriggerUpdate = vi.fn();
      fakes.ipc.answer('checkUpdate', UPDATE);
      const { container } = render(<GeneralTab onTriggerUpdate={onTriggerUpdate} />);
      await check(container);
      expect(status(container).textContent).toBe('New version available: v2.2.0 (12 MB)');
      expect(status(container).classList.contains('status-found')).toBe(true);
      expect(container.querySelector('.release-notes-title').textContent).toBe('Release Notes (v2.2.0)');
      expect(container.querySelector('.release-notes-size').textContent).toBe('Size: 12 MB');
      expect(container.querySelector('.release-notes-text').textContent).toBe('Line one\nLine two');
      expect(onTriggerUpdate).not.toHaveBeenCalled();
      expect(commands()).not.toContain('openUpdateWindow');
      await after(() => fireEvent.click(container.querySelector('.updates-now')));
      expect(fakes.ipc.invoked('openUpdateWindow')).toEqual([{ update: UPDATE }]);
      expect(fakes.storage.getItem(PENDING_UPDATE_KEY)).toBe(JSON.stringify(UPDATE));
    });

    it('a forced update is shown in the error style and handed on at once', async () => {
      const onTriggerUpdate = vi.fn();
      fakes.ipc.answer('checkUpdate', FORCED);
      const { container } = render(<GeneralTab onTriggerUpdate={onTriggerUpdate} />);
      await check(container);
      expect(status(container).textContent).toBe('Critical update available: v2.2.0 (12 MB)');
      expect(status(container).classList.contains('status-found-forced')).toBe(true);
      expect(onTriggerUpdate).toHaveBeenCalledWith(FORCED);
      await after(() => fireEvent.click(container.querySelector('.updates-now')));
      expect(onTriggerUpdate).toHaveBeenCalledTimes(2);
      expect(commands()).not.toContain('openUpdateWindow');
    });

    it('a record without notes or size shows the heading alone', async () => {
      fakes.ipc.answer('checkUpdate', { ...UPDATE, notes: '', size: null });
      const { container } = render(<GeneralTab />);
      await check(container);
      expect(status(container).textContent.trim()).toBe('New version available: v2.2.0');
      expect(container.querySelector('.release-notes-title')).not.toBeNull();
      expect(container.querySelector('.release-notes-size')).toBeNull();
      expect(container.querySelector('.release-notes-text')).toBeNull();
    });
  });
});

describe('title bar', () => {
  const button = (name) => screen.getByRole('button', { name });
  const caption = (c) => c.querySelector('.titlebar-caption');

  beforeEach(() => refuseLikeTheProgram(fakes.ipc));

  it('minimise and maximise end in the commands when the shell refuses them; close uses the shell', async () => {
    render(<TitleBar view="settings" />);
    await after(() => {});
    fakes.ipc.log.length = 0;
    fakes.ipc.answer('app_is_maximized', true);
    await after(() => fireEvent.click(button('Minimize')));
    await after(() => fireEvent.click(button('Maximize')));
    await after(() => fireEvent.click(button('Close')));
    expect(commands()).toEqual([
      'plugin:window|minimize',
      'app_minimize',
      'plugin:window|toggle_maximize',
      'app_toggle_maximize',
      'app_is_maximized',
      'plugin:window|close',
    ]);
    expect(button('Restore')).toBeTruthy();
  });

  it('a toggle the shell performs is followed by the shell query only', async () => {
    fakes.ipc.answer('plugin:window|toggle_maximize', null);
    render(<TitleBar view="settings" />);
    await after(() => {});
    fakes.ipc.answer('plugin:window|is_maximized', true);
    fakes.ipc.log.length = 0;
    await after(() => fireEvent.click(button('Maximize')));
    expect(commands()).toEqual(['plugin:window|toggle_maximize', 'plugin:window|is_maximized']);
    expect(button('Restore')).toBeTruthy();
  });

  it.each([
    ['Minimize', 'Minimize error:', 'plugin:window|minimize', 'app_minimize'],
    ['Maximize', 'Toggle maximize error:', 'plugin:window|toggle_maximize', 'app_toggle_maximize'],
    ['Close', 'Close error:', 'plugin:window|close', 'app_close'],
  ])('%s: when the command fails too, the console says %s', async (name, message, op, command) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    fakes.ipc.answer(op, REFUSED(op));
    fakes.ipc.answer(command, () => {
      throw 'gone';
    });
    render(<TitleBar view="settings" />);
    await after(() => fireEvent.click(button(name)));
    expect(error).toHaveBeenCalledWith(message, 'gone');
  });

  it('asks whether the window is maximised at mount and on every resize, until it unmounts', async () => {
    fakes.ipc.answer('plugin:window|is_maximized', () => {
      throw 'refused';
    });
    const { unmount } = render(<TitleBar view="settings" />);
    await after(() => {});
    expect(commands()).toEqual(['plugin:window|is_maximized', 'app_is_maximized']);
    fakes.ipc.answer('app_is_maximized', true);
    await after(() => fakes.ipc.deliver(RESIZED_EVENT, { width: 1920, height: 1080 }));
    expect(button('Restore')).toBeTruthy();
    unmount();
    await after(() => {});
    expect(fakes.ipc.listening(RESIZED_EVENT)).toBe(false);
  });

  describe('tooltips', () => {
    const tooltip = () => document.querySelector('.titlebar-tooltip');
    const rest = async (name) => {
      await after(() => fireEvent.mouseEnter(button(name)));
      await advance(TOOLTIP_DELAY);
    };

    it('a button shows its tooltip once the pointer rests on it, and hides it when the pointer leaves', async () => {
      render(<TitleBar view="settings" />);
      await after(() => fireEvent.mouseEnter(button('Close')));
      await advance(TOOLTIP_DELAY - 1);
      expect(tooltip()).toBeNull();
      await advance(1);
      expect(tooltip().textContent).toBe('Close');
      await after(() => fireEvent.mouseLeave(button('Close')));
      expect(tooltip()).toBeNull();
      // Passing over a button shows nothing.
      await after(() => fireEvent.mouseEnter(button('Minimize')));
      await after(() => fireEvent.mouseLeave(button('Minimize')));
      await advance(TOOLTIP_DELAY);
      expect(tooltip()).toBeNull();
    });

    // Maximising moves the window away under a still pointer: the page gets no mouseleave.
    it.each([
      ['a press on the button', () => fireEvent.mouseDown(button('Maximize'))],
      ['a click on the button', () => fireEvent.click(button('Maximize'))],
      ['a resize of the window', () => window.dispatchEvent(new Event('resize'))],
      ['the shell reporting a resize', () => fakes.ipc.deliver(RESIZED_EVENT, { width: 1920, height: 1080 })],
      ['the window losing focus', () => window.dispatchEvent(new Event('blur'))],
      ['the pointer leaving the document', () => fireEvent.mouseLeave(document.documentElement)],
    ])('the tooltip goes on %s and does not come back until the pointer enters again', async (_, act) => {
      render(<TitleBar view="settings" />);
      await after(() => {});
      await rest('Maximize');
      expect(tooltip().textContent).toBe('Maximize');
      await after(act);
      expect(tooltip()).toBeNull();
      await advance(TOOLTIP_DELAY * 2);
      expect(tooltip()).toBeNull();
    });

    it('a pending tooltip is dropped by a press before it shows', async () => {
      render(<TitleBar view="settings" />);
      await after(() => fireEvent.mouseEnter(button('Maximize')));
      await advance(TOOLTIP_DELAY / 2);
      await after(() => fireEvent.mouseDown(button('Maximize')));
      await advance(TOOLTIP_DELAY);
      expect(tooltip()).toBeNull();
    });

    it('the maximise tooltip names what the button does now', async () => {
      fakes.ipc.answer('plugin:window|is_maximized', true);
      render(<TitleBar view="settings" />);
      await after(() => {});
      await rest('Restore');
      expect(tooltip().textContent).toBe('Restore');
    });
  });

  // A press, then a move with the button held (or released).
  const pressAndMove = async (target, button, buttons = button === 0 ? 1 : 2) => {
    await after(() => fireEvent.mouseDown(target, { button, detail: 1, clientX: 100, clientY: 100 }));
    await after(() => fireEvent.mouseMove(document, { buttons, clientX: 104, clientY: 101 }));
  };

  it('dragging the caption with the left button starts a move; other buttons and the window buttons do not', async () => {
    const { container } = render(<TitleBar view="settings" />);
    await after(() => {});
    const drags = () => commands().filter((c) => c.includes('dragging'));
    await pressAndMove(caption(container), 2);
    await pressAndMove(caption(container), 1, 4);
    await pressAndMove(button('Maximize'), 0);
    await pressAndMove(container.querySelector('.titlebar-buttons'), 0);
    expect(drags()).toEqual([]);
    await pressAndMove(caption(container), 0);
    // One move per press: further motion starts nothing more.
    await after(() => fireEvent.mouseMove(document, { buttons: 1, clientX: 140, clientY: 120 }));
    await pressAndMove(container.querySelector('.titlebar-stretch'), 0);
    expect(drags()).toEqual([
      'plugin:window|start_dragging',
      'app_start_dragging',
      'plugin:window|start_dragging',
      'app_start_dragging',
    ]);
  });

  it('a press released before the pointer moves, a move without the button or one of less than 3 px starts nothing', async () => {
    const { container } = render(<TitleBar view="settings" />);
    await after(() => {});
    const press = { button: 0, detail: 1, clientX: 100, clientY: 100 };
    await after(() => fireEvent.mouseDown(caption(container), press));
    await after(() => fireEvent.mouseUp(document, { button: 0 }));
    await after(() => fireEvent.mouseMove(document, { buttons: 1, clientX: 120, clientY: 100 }));
    await pressAndMove(caption(container), 0, 0);
    await after(() => fireEvent.mouseDown(caption(container), press));
    // The engine's own motion events after a repaint carry the press's place.
    await after(() => fireEvent.mouseMove(document, { buttons: 1, clientX: 100, clientY: 100 }));
    await after(() => fireEvent.mouseMove(document, { buttons: 1, clientX: 102, clientY: 98 }));
    expect(commands().filter((c) => c.includes('dragging'))).toEqual([]);
    await after(() => fireEvent.mouseMove(document, { buttons: 1, clientX: 103, clientY: 100 }));
    expect(commands().filter((c) => c.includes('dragging'))).toEqual([
      'plugin:window|start_dragging',
      'app_start_dragging',
    ]);
  });

  it.each([
    ['followed by the double-click event', true],
    ['without a double-click event', false],
  ])('one double-click on the caption toggles the window once and moves nothing, %s', async (_, withEvent) => {
    const { container } = render(<TitleBar view="settings" />);
    await after(() => {});
    fakes.ipc.log.length = 0;
    for (const detail of [1, 2]) {
      await after(() => fireEvent.mouseDown(caption(container), { button: 0, detail }));
      await after(() => fireEvent.mouseUp(caption(container), { button: 0, detail }));
      await after(() => fireEvent.click(caption(container), { button: 0, detail }));
    }
    if (withEvent) await after(() => fireEvent.dblClick(caption(container), { button: 0, detail: 2 }));
    expect(commands().filter((c) => c === 'app_toggle_maximize')).toHaveLength(1);
    expect(commands().filter((c) => c.includes('dragging'))).toEqual([]);
  });

  it('a double-click on the button group toggles the window', async () => {
    const { container } = render(<TitleBar view="settings" />);
    await after(() => fireEvent.dblClick(container.querySelector('.titlebar-buttons')));
    expect(commands().filter((c) => c === 'app_toggle_maximize')).toHaveLength(1);
  });

  it.each([
    ['settings', 'Settings'],
    ['help', 'Help'],
    ['about', 'About'],
  ])('the caption of the %s view reads Ombravista / %s', (view, text) => {
    const { container } = render(<TitleBar view={view} />);
    expect(container.querySelector('.titlebar-left').textContent).toBe(`Ombravista/${text}`);
  });
});

describe('splash', () => {
  it('is opaque until 1,700 ms, fades out, and is gone at 2,200 ms', async () => {
    const done = vi.fn();
    const { container } = render(<Splash onDone={done} />);
    const splash = () => container.querySelector('.splash');
    await advance(1699);
    expect(splash().classList.contains('fading')).toBe(false);
    await advance(1);
    expect(splash().classList.contains('fading')).toBe(true);
    await advance(499);
    expect(done).not.toHaveBeenCalled();
    await advance(1);
    expect(done).toHaveBeenCalledTimes(1);
  });

  it('unmounts from the frame at 2,200 ms, taking its endless pulse with it', async () => {
    refuseLikeTheProgram(fakes.ipc);
    const { container } = render(<SettingsApp />);
    await advance(2199);
    expect(container.querySelector('.splash')).not.toBeNull();
    await advance(1);
    expect(container.querySelector('.splash')).toBeNull();
    expect(container.querySelector('.splash-logo')).toBeNull();
    expect(container.querySelector('.spin')).toBeNull();
  });
});

describe('page guards', () => {
  it.each([
    [{ key: 'F5' }, true],
    [{ key: 'r', ctrlKey: true }, true],
    [{ key: 'R', ctrlKey: true, shiftKey: true }, true],
    [{ key: 'r', metaKey: true }, true],
    [{ key: 'r' }, false],
    [{ key: 'F4' }, false],
    [{ key: 't', ctrlKey: true }, false],
  ])('%j is a reload key: %s', (press, expected) => {
    expect(isReloadKey(press)).toBe(expected);
    const remove = installPageGuards();
    const event = new KeyboardEvent('keydown', { ...press, bubbles: true, cancelable: true });
    window.dispatchEvent(event);
    remove();
    expect(event.defaultPrevented).toBe(expected);
  });

  it('cancels every context menu while installed', () => {
    const remove = installPageGuards();
    const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.body.dispatchEvent(menu);
    remove();
    const later = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.body.dispatchEvent(later);
    expect([menu.defaultPrevented, later.defaultPrevented]).toEqual([true, false]);
  });
});

describe('frame', () => {
  beforeEach(() => refuseLikeTheProgram(fakes.ipc));

  it.each([
    ['light', 'light'],
    ['', 'dark'],
    [null, 'dark'],
  ])('opens with the stored theme %j as %s', async (stored, expected) => {
    if (stored !== null) fakes.storage.setItem('ombravista-theme', stored);
    render(<SettingsApp />);
    await after(() => {});
    expect(document.documentElement.getAttribute('data-theme')).toBe(expected);
  });

  it('an optional update found at opening opens the update window and closes nothing', async () => {
    fakes.ipc.answer('checkUpdate', UPDATE);
    render(<SettingsApp />);
    await after(() => {});
    expect(fakes.ipc.invoked('openUpdateWindow')).toEqual([{ update: null }]);
    expect(commands()).not.toContain('closeWindow');
  });

  it('a forced update found by the General tab goes to the forced path at once, this window closed last', async () => {
    fakes.ipc.answer('plugin:webview|get_all_webviews', [
      { label: 'settings', windowLabel: 'settings', url: window.location.href },
      { label: 'main', windowLabel: 'main', url: 'ombra://localhost/index.html' },
      { label: 'updates', windowLabel: 'updates', url: 'ombra://localhost/update.html' },
    ]);
    const { container } = render(<SettingsApp />);
    await after(() => {});
    expect(commands()).not.toContain('plugin:webview|get_all_webviews');
    fakes.ipc.answer('checkUpdate', FORCED);
    await after(() => fireEvent.click(container.querySelector('.updates-check')));
    expect(fakes.ipc.invoked('set_tray_visibility')).toEqual([{ visible: false }]);
    expect(fakes.ipc.invoked('closeWindow')).toEqual([{ window: 'main' }, { window: 'settings' }]);
    expect(fakes.ipc.invoked('openUpdateWindow')).toEqual([{ update: null }]);
  });

  it('shows the native version, and the package version when it cannot be had', async () => {
    fakes.ipc.answer('appVersion', '2.1.7');
    const { container } = render(<SettingsApp />);
    expect(container.querySelector('.sidebar-version').textContent).toBe('2.1.0 ');
    await after(() => {});
    expect(container.querySelector('.sidebar-version').textContent).toBe('2.1.7 ');
  });

  // Each part of the page takes its texts from the language it uses: none waits for its
  // parent to draw again.
  it('a language chosen in the list redraws the texts of every part, in each view and tab', async () => {
    try {
      const { container } = render(<SettingsApp />);
      await after(() => {});
      const text = (selector) => container.querySelector(selector).textContent;
      await after(() => fireEvent.click(container.querySelector('.language-field')));
      await after(() => fireEvent.click(screen.getByRole('option', { name: /Japanese/ })));
      await advance(400);
      expect(text('.language-name')).toBe('Japanese');
      expect([
        text('.sidebar-tagline'),
        text('.titlebar-caption'),
        text('.tab.selected'),
        text('.general-heading'),
        text('.shortcut-save button'),
        text('.updates-check'),
      ]).toEqual([
        ja.tagline,
        ja.nav_setting,
        ja.setting_tab_general,
        ja.nav_setting,
        ja.save_shortcut,
        ja.btn_check_updates,
      ]);
      await after(() => fireEvent.click(container.querySelectorAll('.tab')[1]));
      expect([text('.schedule-title h2'), text('.day-card h3'), text('.schedule-footer .btn-primary')]).toEqual([
        ja.general_setting,
        ja.day_mode,
        ja.saving_configuration,
      ]);
      await after(() => fireEvent.click(container.querySelectorAll('.sidebar-button')[1]));
      expect([text('.titlebar-caption'), text('.help-heading'), text('.help-card-title')]).toEqual([
        ja.nav_help,
        ja.nav_help,
        ja.help_getting_started_title,
      ]);
    } finally {
      localStorage.clear();
      initTranslations();
    }
  });

  it('switching views changes the caption, and coming back shows the stored values, not unsaved edits', async () => {
    const { container } = render(<SettingsApp />);
    await after(() => {});
    act(() => fireEvent.keyDown(container.querySelector('.shortcut-input'), { key: 'F9', code: 'F9', ctrlKey: true }));
    expect(container.querySelector('.shortcut-input').value).toBe('control+F9');
    await after(() => fireEvent.click(screen.getByRole('button', { name: 'Help' })));
    expect(container.querySelector('.titlebar-caption').textContent).toBe('Help');
    expect(container.querySelectorAll('.help-card')).toHaveLength(5);
    expect(container.querySelector('.general-tab')).toBeNull();
    await after(() => fireEvent.click(screen.getByRole('button', { name: 'About' })));
    expect(container.querySelector('.about-view').textContent).toContain('Ombra Labs');
    expect(container.querySelector('.about-version').textContent).toBe('Version 2.1.0');
    await after(() => fireEvent.click(screen.getByRole('button', { name: 'Settings' })));
    expect(container.querySelector('.shortcut-input').value).toBe(OLD.increase);
  });

  it('mounts only the selected tab, General first', async () => {
    const { container } = render(<SettingsApp />);
    await after(() => {});
    expect(container.querySelector('.general-tab')).not.toBeNull();
    expect(container.querySelector('.schedule-tab')).toBeNull();
    await after(() => fireEvent.click(screen.getByRole('tab', { name: 'Schedule' })));
    expect(container.querySelector('.general-tab')).toBeNull();
    expect(screen.getByRole('tab', { name: 'Schedule' }).classList.contains('selected')).toBe(true);
  });

  it('a left-button drag of the sidebar logo block starts a move', async () => {
    const { container } = render(<SettingsApp />);
    await after(() => {});
    fakes.ipc.log.length = 0;
    await after(() => fireEvent.mouseDown(container.querySelector('.sidebar-tagline'), { button: 2, detail: 1 }));
    await after(() => fireEvent.mouseMove(document, { buttons: 2, clientX: 30, clientY: 30 }));
    await after(() => fireEvent.mouseDown(container.querySelector('.sidebar-logo-image'), { button: 0, detail: 1 }));
    await after(() => fireEvent.mouseMove(document, { buttons: 1, clientX: 30, clientY: 30 }));
    expect(commands()).toEqual(['plugin:window|start_dragging', 'app_start_dragging']);
  });
});
