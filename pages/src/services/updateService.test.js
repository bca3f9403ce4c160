import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakes, settle } from '../test/fakes.js';
import {
  APP_VERSION,
  PENDING_UPDATE_KEY,
  checkForUpdate,
  checkForUpdateOutcome,
  closeUpdateWindow,
  enterForcedUpdate,
  getAppVersion,
  showUpdateWindow,
} from './updateService.js';

const record = (forced = false) => ({
  version: '2.2.0',
  download_url: 'https://example.test/ombravista-2.2.0.AppImage',
  file_type: 'AppImage',
  is_force_update: forced,
  notes: 'Faster.\nSmaller.',
  size: '48 MB',
});

let fakes;
beforeEach(() => {
  fakes = installFakes();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  fakes.remove();
  vi.restoreAllMocks();
});

describe('checkForUpdate', () => {
  it('caches the record found and settles with it', async () => {
    fakes.ipc.answer('checkUpdate', record());
    await expect(checkForUpdate()).resolves.toEqual(record());
    expect(fakes.storage.getItem(PENDING_UPDATE_KEY)).toBe(JSON.stringify(record()));
    expect(fakes.ipc.invoked('checkUpdate')).toEqual([{}]);
  });

  it('forgets the cache when no update is offered', async () => {
    fakes.storage.setItem(PENDING_UPDATE_KEY, JSON.stringify(record()));
    fakes.ipc.answer('checkUpdate', null);
    await expect(checkForUpdate()).resolves.toBeNull();
    expect(fakes.storage.getItem(PENDING_UPDATE_KEY)).toBeNull();
  });

  it('settles with null and keeps an earlier cached record when the check is rejected', async () => {
    fakes.storage.setItem(PENDING_UPDATE_KEY, 'earlier');
    fakes.ipc.answer('checkUpdate', () => Promise.reject('error sending request'));
    await expect(checkForUpdate()).resolves.toBeNull();
    expect(fakes.storage.getItem(PENDING_UPDATE_KEY)).toBe('earlier');
    expect(console.warn).toHaveBeenCalledWith('Update check failed:', expect.anything());
  });

  it('a cache that cannot be written does not hide the record found', async () => {
    fakes.storage.setItem(PENDING_UPDATE_KEY, 'earlier');
    fakes.ipc.answer('checkUpdate', record(true));
    fakes.storage.setItem = () => {
      throw new Error('quota');
    };
    await expect(checkForUpdate()).resolves.toEqual(record(true));
    expect(fakes.storage.getItem(PENDING_UPDATE_KEY)).toBe('earlier');
    expect(console.warn).toHaveBeenCalledWith('Update record not cached:', expect.anything());
    expect(console.warn).not.toHaveBeenCalledWith('Update check failed:', expect.anything());
  });
});

describe('checkForUpdateOutcome', () => {
  // A failed check is no answer about updates: callers that report it must tell it apart.
  it.each([
    ['an update found', () => record(), { record: record() }],
    ['no update offered', () => null, { record: null }],
    ['a check that fails', () => Promise.reject('error sending request'), { error: 'error sending request' }],
  ])('%s', async (_name, answer, expected) => {
    fakes.ipc.answer('checkUpdate', answer);
    await expect(checkForUpdateOutcome()).resolves.toEqual(expected);
  });

  it.each([
    ['an update found', () => record(), { record: record() }],
    ['no update offered', () => null, { record: null }],
  ])('a local storage that fails is no failed check: %s', async (_name, answer, expected) => {
    fakes.ipc.answer('checkUpdate', answer);
    const refuse = () => {
      throw new Error('quota');
    };
    fakes.storage.setItem = refuse;
    fakes.storage.removeItem = refuse;
    await expect(checkForUpdateOutcome()).resolves.toEqual(expected);
  });
});

describe('showUpdateWindow and closeUpdateWindow', () => {
  it('caches a given record before it asks for the window', async () => {
    let cachedAtCall;
    fakes.ipc.answer('openUpdateWindow', () => {
      cachedAtCall = fakes.storage.getItem(PENDING_UPDATE_KEY);
      return null;
    });
    await showUpdateWindow(record());
    expect(fakes.ipc.invoked('openUpdateWindow')).toEqual([{ update: record() }]);
    expect(cachedAtCall).toBe(JSON.stringify(record()));
  });

  it('sends null without a record and leaves the cache alone', async () => {
    fakes.storage.setItem(PENDING_UPDATE_KEY, 'kept');
    await showUpdateWindow();
    expect(fakes.ipc.invoked('openUpdateWindow')).toEqual([{ update: null }]);
    expect(fakes.storage.getItem(PENDING_UPDATE_KEY)).toBe('kept');
  });

  it.each([
    ['showUpdateWindow', () => showUpdateWindow(), 'openUpdateWindow', 'Failed to open update window:'],
    ['closeUpdateWindow', () => closeUpdateWindow(), 'closeWindow', 'Failed to close update window:'],
  ])('%s never rejects: a refusal is a console error', async (_name, call, cmd, message) => {
    fakes.ipc.answer(cmd, () => Promise.reject('no such thing'));
    await expect(call()).resolves.toBeUndefined();
    expect(console.error).toHaveBeenCalledWith(message, 'no such thing');
  });

  it('closes the window "updates"', async () => {
    await closeUpdateWindow();
    expect(fakes.ipc.invoked('closeWindow')).toEqual([{ window: 'updates' }]);
  });
});

describe('getAppVersion', () => {
  it('answers the native version, or the package version when the command is refused', async () => {
    fakes.ipc.answer('appVersion', '2.1.3');
    await expect(getAppVersion()).resolves.toBe('2.1.3');
    fakes.ipc.answer('appVersion', () => Promise.reject('Command appVersion not found'));
    await expect(getAppVersion()).resolves.toBe('2.1.0');
    expect(APP_VERSION).toBe('2.1.0');
  });
});

describe('enterForcedUpdate', () => {
  const views = (...labels) =>
    labels.map((label) => ({ label, windowLabel: label, url: `app://localhost/${label}.html` }));
  const steps = () =>
    fakes.ipc.log
      .filter((e) => e[0] === 'invoke')
      .map(([, cmd, args]) => (cmd === 'closeWindow' ? `close ${args.window}` : cmd));

  it.each([
    ['an optional record', record(false)],
    ['null', null],
    ['a record whose flag is a text', { ...record(), is_force_update: 'true' }],
  ])('for %s only opens the update window', async (_name, rec) => {
    await enterForcedUpdate(rec);
    await settle();
    expect(steps()).toEqual(['openUpdateWindow']);
    expect(fakes.ipc.invoked('openUpdateWindow')).toEqual([{ update: null }]);
  });

  it('hides the tray, opens the update window and closes every other window, its own last', async () => {
    vi.stubGlobal('location', { href: 'app://localhost/settings.html' });
    fakes.ipc.answer('plugin:webview|get_all_webviews', views('settings', 'accessibility', 'updates', 'main'));
    await enterForcedUpdate(record(true));
    await settle();
    expect(steps()).toEqual([
      'plugin:webview|get_all_webviews',
      'set_tray_visibility',
      'openUpdateWindow',
      'close accessibility',
      'close main',
      'close settings',
    ]);
    expect(fakes.ipc.invoked('set_tray_visibility')).toEqual([{ visible: false }]);
    expect(fakes.ipc.invoked('openUpdateWindow')).toEqual([{ update: null }]);
  });

  it('goes on with the other closes when one is refused', async () => {
    fakes.ipc.answer('plugin:webview|get_all_webviews', views('main', 'accessibility'));
    fakes.ipc.answer('closeWindow', ({ window }) => (window === 'main' ? Promise.reject('gone') : null));
    await expect(enterForcedUpdate(record(true))).resolves.toBeUndefined();
    await settle();
    expect(steps()).toContain('close accessibility');
  });

  it.each([
    ['the web views cannot be listed', 'plugin:webview|get_all_webviews', ['plugin:webview|get_all_webviews']],
    ['the tray cannot be hidden', 'set_tray_visibility', ['plugin:webview|get_all_webviews', 'set_tray_visibility']],
  ])('stops before anything closes when %s', async (_name, failing, expected) => {
    fakes.ipc.answer('plugin:webview|get_all_webviews', views('main', 'settings'));
    fakes.ipc.answer(failing, () => Promise.reject('refused'));
    await expect(enterForcedUpdate(record(true))).resolves.toBeUndefined();
    await settle();
    expect(steps()).toEqual(expected);
    expect(console.error).toHaveBeenCalled();
  });
});
