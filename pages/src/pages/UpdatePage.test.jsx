import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { applyStoredTheme } from '../services/theme.js';
import { PENDING_UPDATE_KEY } from '../services/updateService.js';
import { installFakes, settle } from '../test/fakes.js';
import { UpdatePage, UpdateState, updateView } from './UpdatePage.jsx';
import {
  CHECK_FAILED_TEXT,
  CHECK_FAILED_TITLE,
  CONNECTION_LOST_TEXT,
  DOWNLOAD_FAILED_TEXT,
  INSTALL_FAILED_TEXT,
  clampProgress,
  downloadErrorText,
  installerType,
} from './updateFlow.js';

const record = (over = {}) => ({
  version: '2.2.0',
  download_url: 'https://updates.example.test/ombravista-2.2.0.AppImage',
  file_type: 'AppImage',
  is_force_update: false,
  notes: 'Faster start.\nSmaller download.',
  size: '48 MB',
  ...over,
});

/** A promise with its settle functions, for answers the test releases itself. */
function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

let fakes;
beforeEach(() => {
  fakes = installFakes();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  fakes.remove();
  vi.restoreAllMocks();
});

const page = () => document.querySelector('.force-update-fullscreen-overlay');
const state = () => page()?.getAttribute('data-state');
const title = () => document.querySelector('.update-title')?.textContent;
const subtitle = () => document.querySelector('.update-subtitle')?.textContent;
const buttons = () => [...document.querySelectorAll('.update-actions button')].map((b) => b.textContent);
const bar = () => document.querySelector('.update-progress-bar');
const progressText = () => document.querySelector('.update-progress-value')?.textContent;
const commands = () => fakes.ipc.log.filter((e) => e[0] === 'invoke').map((e) => e[1]);

async function open() {
  render(<UpdatePage />);
  await settle();
}

async function waitForState(expected) {
  await waitFor(() => expect(state()).toBe(expected));
}

describe('where the record comes from', () => {
  it.each([
    ['the slot holds a record', { slot: record() }, 'available', ['getPendingUpdate']],
    [
      'the slot is empty and the cache holds a record of an earlier run',
      { slot: null, cache: JSON.stringify(record({ version: '2.1.5' })) },
      'available',
      ['getPendingUpdate'],
      '2.1.5',
    ],
    [
      'the slot rejects and the cache holds a record',
      { slot: new Error('not yet'), cache: JSON.stringify(record()) },
      'available',
      ['getPendingUpdate'],
    ],
    [
      'the cache holds "null": a new check',
      { slot: null, cache: 'null', check: record({ version: '2.3.0' }) },
      'available',
      ['getPendingUpdate', 'checkUpdate'],
      '2.3.0',
    ],
    [
      'the cache holds text that is no JSON: a new check',
      { slot: null, cache: '{oops', check: record() },
      'available',
      ['getPendingUpdate', 'checkUpdate'],
    ],
    [
      'the cache holds a JSON text that is no record: a new check',
      { slot: null, cache: '"2.2.0"', check: record() },
      'available',
      ['getPendingUpdate', 'checkUpdate'],
    ],
    [
      'nothing anywhere: up to date with the native version',
      { slot: null, check: null, version: '2.1.0' },
      'up-to-date',
      ['getPendingUpdate', 'checkUpdate', 'appVersion'],
    ],
    [
      'the slot rejects and the check answers none',
      { slot: new Error('no slot'), check: null, version: '2.1.0' },
      'up-to-date',
      ['getPendingUpdate', 'checkUpdate', 'appVersion'],
    ],
    [
      'the slot and the check reject: the check failed, not up to date',
      { slot: new Error('no slot'), check: new Error('offline'), version: '2.1.0' },
      'check-failed',
      ['getPendingUpdate', 'checkUpdate'],
    ],
  ])('%s', async (_name, sources, expected, asked, version = '2.2.0') => {
    const answer = (v) => (v instanceof Error ? () => Promise.reject(v.message) : v);
    fakes.ipc.answer('getPendingUpdate', answer(sources.slot));
    if ('check' in sources) fakes.ipc.answer('checkUpdate', answer(sources.check));
    if ('version' in sources) fakes.ipc.answer('appVersion', sources.version);
    if ('cache' in sources) fakes.storage.setItem(PENDING_UPDATE_KEY, sources.cache);
    const seeded = fakes.storage.writes.length;
    await open();
    await waitForState(expected);
    expect(commands().filter((c) => c !== 'plugin:event|listen')).toEqual(asked);
    if (expected === 'available') {
      expect(title()).toBe('Update Available');
      expect(screen.getByText(`New Version: v${version}`)).toBeTruthy();
    } else if (expected === 'check-failed') {
      expect(title()).toBe(CHECK_FAILED_TITLE);
    } else {
      expect(title()).toBe("You're Up to Date");
      expect(subtitle()).toBe('Ombravista is running the latest version (2.1.0)');
    }
    // The page writes neither the cache nor the slot.
    expect(fakes.storage.writes.length).toBe(seeded);
    expect(commands()).not.toContain('setPendingUpdate');
  });

  it.each([
    ['"appVersion" rejects', () => Promise.reject('no such command')],
    ['"appVersion" answers an empty text', ''],
  ])('up to date: %s gives "1.1.0"', async (_name, answer) => {
    fakes.ipc.answer('appVersion', answer);
    await open();
    await waitForState('up-to-date');
    expect(subtitle()).toBe('Ombravista is running the latest version (1.1.0)');
    expect(buttons()).toEqual([]);
  });

  // The service unreachable, an answer that is no reply, one too large, one too slow: each
  // rejects "checkUpdate", and none of them may read as "no update".
  it.each([
    'error sending request for url (https://updates.example.test/api/update-check)',
    'error decoding response body: expected value at line 1 column 1',
    'the reply is larger than 1 MiB',
    'operation timed out',
  ])('a check rejected with %j shows that the check failed, with Close', async (rejection) => {
    fakes.ipc.answer('getPendingUpdate', null);
    fakes.ipc.answer('checkUpdate', () => Promise.reject(rejection));
    fakes.ipc.answer('appVersion', '2.1.0');
    await open();
    await waitForState('check-failed');
    await settle();
    expect(title()).toBe('Update Check Failed');
    expect(subtitle()).toBe(CHECK_FAILED_TEXT);
    expect(document.body.textContent).not.toContain("You're Up to Date");
    expect(document.body.textContent).not.toContain(rejection);
    expect(document.querySelector('.update-success-badge')).toBeNull();
    expect(document.querySelector('img.update-logo')).toBeTruthy();
    expect(buttons()).toEqual(['Close']);
    expect(console.error).toHaveBeenCalledWith('Update check error:', rejection);
    expect(commands()).not.toContain('appVersion');
    fireEvent.click(screen.getByText('Close'));
    await waitFor(() => expect(fakes.ipc.invoked('closeWindow')).toEqual([{ window: 'updates' }]));
  });

  it('a record that arrives after a failed check is offered', async () => {
    fakes.ipc.answer('checkUpdate', () => Promise.reject('offline'));
    await open();
    await waitForState('check-failed');
    fakes.ipc.deliver('update-info-changed', record({ version: '2.4.0' }));
    await waitForState('available');
    expect(screen.getByText('New Version: v2.4.0')).toBeTruthy();
  });

  it('shows "checking" with its spinner until the search ends, then searches no more', async () => {
    const check = deferred();
    fakes.ipc.answer('checkUpdate', () => check.promise);
    await open();
    expect(state()).toBe('checking');
    expect(title()).toBe('Checking for updates...');
    expect(subtitle()).toBe('Connecting to update service');
    expect(document.querySelector('.update-spinner')).toBeTruthy();
    expect(buttons()).toEqual([]);
    check.resolve(record());
    await waitForState('available');
    expect(fakes.ipc.invoked('checkUpdate')).toHaveLength(1);
  });
});

describe('what a record shows', () => {
  async function showing(rec) {
    fakes.ipc.answer('getPendingUpdate', rec);
    await open();
    await waitForState('available');
  }

  it('an optional record: logo, version and size pills, notes with their line breaks, Later and Update Now', async () => {
    await showing(record());
    expect(subtitle()).toBe('A new version of Ombravista is ready for installation.');
    const logo = document.querySelector('img.update-logo');
    expect(logo.getAttribute('alt')).toBe('Ombravista Logo');
    expect(document.querySelector('.update-force-badge')).toBeNull();
    expect(document.querySelector('.update-pill-size').textContent).toBe('48 MB');
    expect(document.querySelector('.update-section-notes .update-section-heading').textContent).toBe('Release Notes');
    expect(document.querySelector('.update-section-notes .update-section-box').textContent).toBe(
      'Faster start.\nSmaller download.',
    );
    expect(buttons()).toEqual(['Later', 'Update Now']);
  });

  it.each([
    ['no size', { size: null }, false, true],
    ['an empty size', { size: '' }, false, true],
    ['no notes', { notes: null }, true, false],
    ['empty notes', { notes: '' }, true, false],
  ])('%s', async (_name, over, sizePill, notes) => {
    await showing(record(over));
    expect(screen.getByText('New Version: v2.2.0')).toBeTruthy();
    expect(Boolean(document.querySelector('.update-pill-size'))).toBe(sizePill);
    expect(Boolean(document.querySelector('.update-section-notes'))).toBe(notes);
  });

  it('a forced record: the red badge, "Update Required", no Later, Update Now and Close Application', async () => {
    await showing(record({ is_force_update: true }));
    expect(document.querySelector('.update-force-badge')).toBeTruthy();
    expect(title()).toBe('Update Required');
    expect(subtitle()).toBe(
      'A mandatory update is required to continue using Ombravista. All functionality is disabled until the application is updated.',
    );
    expect(buttons()).toEqual(['Update Now', 'Close Application']);
  });
});

describe('"update-info-changed"', () => {
  it.each([
    ['up to date', { getPendingUpdate: null, checkUpdate: null }, 'up-to-date'],
    ['an update offered', { getPendingUpdate: record({ version: '2.1.9' }) }, 'available'],
  ])('while %s, a new record is shown as available', async (_name, answers, before) => {
    for (const [cmd, value] of Object.entries(answers)) fakes.ipc.answer(cmd, value);
    await open();
    await waitForState(before);
    fakes.ipc.deliver('update-info-changed', record({ version: '2.4.0' }));
    await waitForState('available');
    expect(screen.getByText('New Version: v2.4.0')).toBeTruthy();
    expect(console.log).toHaveBeenCalledWith('Update record found', record({ version: '2.4.0' }));
  });

  it('after a failed download the new record is offered again', async () => {
    fakes.ipc.answer('getPendingUpdate', record());
    fakes.ipc.answer('downloadUpdateProgress', () => Promise.reject('Connection interrupted during download.'));
    await open();
    await waitForState('available');
    fireEvent.click(screen.getByText('Update Now'));
    await waitForState('download-error');
    fakes.ipc.deliver('update-info-changed', record({ version: '2.4.0' }));
    await waitForState('available');
    expect(buttons()).toEqual(['Later', 'Update Now']);
  });

  it.each([null, '', 0, 'text'])('a payload that is no record (%j) changes nothing', async (payload) => {
    fakes.ipc.answer('getPendingUpdate', null);
    await open();
    await waitForState('up-to-date');
    fakes.ipc.deliver('update-info-changed', payload);
    await settle();
    expect(state()).toBe('up-to-date');
  });

  it('a record that arrives while the search still runs is kept when the search ends with none', async () => {
    const check = deferred();
    fakes.ipc.answer('checkUpdate', () => check.promise);
    await open();
    await waitFor(() => expect(fakes.ipc.listening('update-info-changed')).toBe(true));
    fakes.ipc.deliver('update-info-changed', record({ version: '2.4.0' }));
    await waitForState('available');
    check.resolve(null);
    await settle();
    expect(state()).toBe('available');
    expect(screen.getByText('New Version: v2.4.0')).toBeTruthy();
  });
});

describe('download and installation', () => {
  async function offered(rec = record()) {
    fakes.ipc.answer('getPendingUpdate', rec);
    await open();
    await waitForState('available');
  }

  it('registers the progress listener, and waits for it, before asking for the download', async () => {
    const registered = deferred();
    const realListen = fakes.ipc.listen.getMockImplementation();
    fakes.ipc.listen.mockImplementation((event, fn) =>
      event === 'download-progress' ? registered.promise.then(() => realListen(event, fn)) : realListen(event, fn),
    );
    fakes.ipc.answer('downloadUpdateProgress', () => {
      expect(fakes.ipc.listening('download-progress')).toBe(true);
      return new Promise(() => {});
    });
    await offered();
    fireEvent.click(screen.getByText('Update Now'));
    await settle();
    expect(state()).toBe('downloading');
    expect(fakes.ipc.invoked('downloadUpdateProgress')).toEqual([]);
    registered.resolve();
    await waitFor(() => expect(fakes.ipc.invoked('downloadUpdateProgress')).toHaveLength(1));
    expect(fakes.ipc.invoked('downloadUpdateProgress')[0]).toEqual({ url: record().download_url });
  });

  it('shows the progress held within 0 to 100, installs the answered path, and stays on "Installing"', async () => {
    const download = deferred();
    fakes.ipc.answer('downloadUpdateProgress', () => download.promise);
    await offered();
    fireEvent.click(screen.getByText('Update Now'));
    await waitFor(() => expect(fakes.ipc.invoked('downloadUpdateProgress')).toHaveLength(1));
    expect(title()).toBe('Downloading Update...');
    expect(subtitle()).toBe('Downloading the latest version of Ombravista.');
    expect(document.querySelector('.update-progress-label span').textContent).toBe('Downloading update...');
    expect(buttons()).toEqual([]);
    expect(document.querySelector('img.update-logo')).toBeTruthy();
    // The pills stay; the notes go.
    expect(screen.getByText('New Version: v2.2.0')).toBeTruthy();
    expect(document.querySelector('.update-section-notes')).toBeNull();

    for (const [payload, shown] of [
      [12, 12],
      [150, 100],
      [-5, 0],
      ['not a number', 0],
      [57, 57],
    ]) {
      fakes.ipc.deliver('download-progress', payload);
      await waitFor(() => expect(progressText()).toBe(`${shown}%`));
      expect(bar().style.width).toBe(`${shown}%`);
    }

    download.resolve('/tmp/ombravista-2.2.0.AppImage');
    await waitForState('installing');
    expect(title()).toBe('Installing Update...');
    expect(subtitle()).toBe('Ombravista is installing the update. The app will restart automatically.');
    expect(document.querySelector('.update-spinner')).toBeTruthy();
    expect(document.querySelector('.update-progress-label span').textContent).toBe('Installing update... Please wait');
    expect(progressText()).toBe('100%');
    await waitFor(() =>
      expect(fakes.ipc.invoked('installUpdate')).toEqual([
        { installerPath: '/tmp/ombravista-2.2.0.AppImage', fileType: 'AppImage' },
      ]),
    );
    // A late progress event does not move the bar of the installation back.
    fakes.ipc.deliver('download-progress', 40);
    await settle();
    expect(progressText()).toBe('100%');
    await waitFor(() => expect(fakes.ipc.listening('download-progress')).toBe(false));
    expect(state()).toBe('installing');
    expect(buttons()).toEqual([]);
  });

  it('an empty installer type is installed as "nsis"', async () => {
    fakes.ipc.answer('downloadUpdateProgress', '/tmp/setup.exe');
    await offered(record({ file_type: '' }));
    fireEvent.click(screen.getByText('Update Now'));
    await waitFor(() =>
      expect(fakes.ipc.invoked('installUpdate')).toEqual([{ installerPath: '/tmp/setup.exe', fileType: 'nsis' }]),
    );
  });

  it.each([
    ['Connection interrupted during download.', CONNECTION_LOST_TEXT],
    ['Download failed due to network connection loss or server error.', CONNECTION_LOST_TEXT],
    ["Server didn't send content length", "Server didn't send content length"],
    [
      'Failed to create installer file: Permission denied (os error 13)',
      'Failed to create installer file: Permission denied (os error 13)',
    ],
    [
      'Failed writing installer data: No space left on device (os error 28)',
      'Failed writing installer data: No space left on device (os error 28)',
    ],
    ['invalid args `url` for command `downloadUpdateProgress`: missing', DOWNLOAD_FAILED_TEXT],
    ['', DOWNLOAD_FAILED_TEXT],
  ])('a download rejected with %j shows "Download Failed" with %j', async (rejection, shown) => {
    fakes.ipc.answer('downloadUpdateProgress', () => Promise.reject(rejection));
    await offered();
    fireEvent.click(screen.getByText('Update Now'));
    await waitForState('download-error');
    expect(title()).toBe('Download Failed');
    expect(subtitle()).toBe(shown);
    expect(document.querySelector('.update-section-error .update-section-heading').textContent).toBe('Download Error');
    expect(document.querySelector('.update-section-error .update-section-box').textContent).toBe(shown);
    expect(buttons()).toEqual(['Close']);
    expect(screen.getByText('New Version: v2.2.0')).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith('Update download/install error:', rejection);
    expect(fakes.ipc.invoked('installUpdate')).toEqual([]);
    expect(fakes.ipc.listening('download-progress')).toBe(false);
  });

  it('a progress listener that cannot be registered fails the download before it is asked for', async () => {
    const realListen = fakes.ipc.listen.getMockImplementation();
    fakes.ipc.listen.mockImplementation((event, fn) =>
      event === 'download-progress'
        ? Promise.reject('Command plugin:event|listen not allowed by ACL')
        : realListen(event, fn),
    );
    await offered();
    fireEvent.click(screen.getByText('Update Now'));
    await waitForState('download-error');
    expect(subtitle()).toBe('Command plugin:event|listen not allowed by ACL');
    expect(fakes.ipc.invoked('downloadUpdateProgress')).toEqual([]);
  });

  it.each([
    ['Unknown installer type: MSI'],
    ['Installer verification failed: the signature does not verify'],
    ['Failed to launch basic installer'],
  ])('"installUpdate" rejected with %j shows "Installation Failed"', async (rejection) => {
    fakes.ipc.answer('downloadUpdateProgress', '/tmp/x');
    fakes.ipc.answer('installUpdate', () => Promise.reject(rejection));
    await offered();
    fireEvent.click(screen.getByText('Update Now'));
    await waitForState('install-error');
    expect(title()).toBe('Installation Failed');
    // The native text once, in the error box; the subtitle says what it means.
    expect(subtitle()).toBe(INSTALL_FAILED_TEXT);
    expect(document.querySelector('.update-section-error .update-section-box').textContent).toBe(
      `Could not start installer: ${rejection}`,
    );
    expect(document.body.textContent.split(rejection)).toHaveLength(2);
    expect(document.querySelector('.update-section-error .update-section-heading').textContent).toBe('Install Error');
    expect(buttons()).toEqual(['Close']);
    expect(document.querySelector('.update-progress')).toBeNull();
  });

  it('no second download starts while one runs: a new record waits until the download fails', async () => {
    const download = deferred();
    fakes.ipc.answer('downloadUpdateProgress', () => download.promise);
    await offered();
    fireEvent.click(screen.getByText('Update Now'));
    await waitFor(() => expect(fakes.ipc.invoked('downloadUpdateProgress')).toHaveLength(1));
    fakes.ipc.deliver('update-info-changed', record({ version: '2.4.0' }));
    await settle();
    expect(state()).toBe('downloading');
    expect(screen.queryByText('Update Now')).toBeNull();
    expect(screen.getByText('New Version: v2.2.0')).toBeTruthy();
    download.reject('Connection interrupted during download.');
    await waitFor(() => expect(screen.queryByText('New Version: v2.4.0')).toBeTruthy());
    expect(state()).toBe('available');
    expect(fakes.ipc.invoked('downloadUpdateProgress')).toHaveLength(1);
    fireEvent.click(screen.getByText('Update Now'));
    await waitFor(() => expect(fakes.ipc.invoked('downloadUpdateProgress')).toHaveLength(2));
    expect(fakes.ipc.invoked('downloadUpdateProgress')[1]).toEqual({ url: record().download_url });
  });

  it.each([
    ['is not offered once the installer has started', (install) => install.resolve(null), 'installing'],
    ['is offered when the start fails', (install) => install.reject('Failed to launch basic installer'), 'available'],
  ])('a record that arrives while the installer starts %s', async (_name, settleInstall, after) => {
    const install = deferred();
    fakes.ipc.answer('downloadUpdateProgress', '/tmp/x');
    fakes.ipc.answer('installUpdate', () => install.promise);
    await offered();
    fireEvent.click(screen.getByText('Update Now'));
    await waitForState('installing');
    fakes.ipc.deliver('update-info-changed', record({ version: '2.4.0' }));
    settleInstall(install);
    await waitForState(after);
    await settle();
    expect(state()).toBe(after);
    expect(Boolean(screen.queryByText('Update Now'))).toBe(after === 'available');
    if (after === 'available') expect(screen.getByText('New Version: v2.4.0')).toBeTruthy();
  });
});

describe('closing', () => {
  it('"Later" closes the update window', async () => {
    fakes.ipc.answer('getPendingUpdate', record());
    await open();
    await waitForState('available');
    fireEvent.click(screen.getByText('Later'));
    await waitFor(() => expect(fakes.ipc.invoked('closeWindow')).toEqual([{ window: 'updates' }]));
    expect(commands()).not.toContain('exitApp');
  });

  it('"Close" after a failed download closes the window', async () => {
    fakes.ipc.answer('getPendingUpdate', record());
    fakes.ipc.answer('downloadUpdateProgress', () => Promise.reject('Connection interrupted during download.'));
    await open();
    await waitForState('available');
    fireEvent.click(screen.getByText('Update Now'));
    await waitForState('download-error');
    fireEvent.click(screen.getByText('Close'));
    await waitFor(() => expect(fakes.ipc.invoked('closeWindow')).toEqual([{ window: 'updates' }]));
    expect(commands()).not.toContain('exitApp');
  });

  it.each([
    ['answers', null],
    ['rejects', () => Promise.reject('refused')],
  ])(
    '"Close Application" of a forced record asks for the exit, then closes the window, when "exitApp" %s',
    async (_n, exitAnswer) => {
      fakes.ipc.answer('getPendingUpdate', record({ is_force_update: true }));
      fakes.ipc.answer('exitApp', exitAnswer);
      await open();
      await waitForState('available');
      fireEvent.click(screen.getByText('Close Application'));
      await waitFor(() => expect(fakes.ipc.invoked('closeWindow')).toEqual([{ window: 'updates' }]));
      expect(commands().filter((c) => c === 'exitApp' || c === 'closeWindow')).toEqual(['exitApp', 'closeWindow']);
    },
  );

  it('a forced record whose download failed still offers "Close Application"', async () => {
    fakes.ipc.answer('getPendingUpdate', record({ is_force_update: true }));
    fakes.ipc.answer('downloadUpdateProgress', () => Promise.reject("Server didn't send content length"));
    await open();
    await waitForState('available');
    fireEvent.click(screen.getByText('Update Now'));
    await waitForState('download-error');
    expect(buttons()).toEqual(['Close Application']);
    fireEvent.click(screen.getByText('Close Application'));
    await waitFor(() => expect(fakes.ipc.invoked('exitApp')).toHaveLength(1));
  });

  it('leaving the page stops both listeners', async () => {
    const download = deferred();
    fakes.ipc.answer('getPendingUpdate', record());
    fakes.ipc.answer('downloadUpdateProgress', () => download.promise);
    const { unmount } = render(<UpdatePage />);
    await waitForState('available');
    fireEvent.click(screen.getByText('Update Now'));
    await waitFor(() => expect(fakes.ipc.listening('download-progress')).toBe(true));
    unmount();
    await settle();
    expect(fakes.ipc.listeners.size).toBe(0);
  });
});

describe('helpers', () => {
  it.each([
    [150, 100],
    [-5, 0],
    ['a text', 0],
    ['42', 42],
    [null, 0],
    [undefined, 0],
    [Infinity, 100],
    [57.9, 57],
  ])('progress %j is shown as %j', (payload, shown) => {
    expect(clampProgress(payload)).toBe(shown);
  });

  it.each([
    ['the connection reset', CONNECTION_LOST_TEXT],
    ['Operation timeout', CONNECTION_LOST_TEXT],
    ['NETWORK unreachable', CONNECTION_LOST_TEXT],
    ['fetch https://x.test/a failed', DOWNLOAD_FAILED_TEXT],
    ['bad URL', DOWNLOAD_FAILED_TEXT],
    ['curl said no', 'curl said no'],
    [undefined, DOWNLOAD_FAILED_TEXT],
  ])('download failure %j is shown as %j', (text, shown) => {
    expect(downloadErrorText(text)).toBe(shown);
  });

  it.each([
    [{ file_type: 'AppImage' }, 'AppImage'],
    [{ file_type: '' }, 'nsis'],
    [{}, 'nsis'],
  ])('installer type of %j is %j', (rec, type) => {
    expect(installerType(rec)).toBe(type);
  });

  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    [null, 'dark'],
    ['', 'dark'],
  ])('stored theme %j sets data-theme %j', (stored, attr) => {
    if (stored !== null) fakes.storage.setItem('ombravista-theme', stored);
    applyStoredTheme(fakes.storage, document);
    expect(document.documentElement.getAttribute('data-theme')).toBe(attr);
  });

  it('a storage that cannot be read gives the dark theme', () => {
    applyStoredTheme(
      {
        getItem: () => {
          throw new Error('denied');
        },
      },
      document,
    );
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
  });
});

describe('stylesheet', () => {
  const here = dirname(fileURLToPath(import.meta.url));
  const css = ['global.css', 'update.css'].map((f) => readFileSync(join(here, '..', 'styles', f), 'utf8')).join('\n');
  let style;
  beforeEach(() => {
    style = document.createElement('style');
    style.textContent = css;
    document.head.appendChild(style);
    document.documentElement.removeAttribute('data-theme');
  });
  afterEach(() => style.remove());

  const variable = (name) => getComputedStyle(document.documentElement).getPropertyValue(name).trim();

  it.each([
    [
      null,
      {
        '--bg-primary': '#0a0a0f',
        '--text-main': '#f8fafc',
        '--text-muted': '#94a3b8',
        '--input-bg': 'rgba(0, 0, 0, 0.3)',
      },
    ],
    [
      'light',
      {
        '--bg-primary': '#f0f4f8',
        '--text-main': '#0f172a',
        '--text-muted': '#64748b',
        '--input-bg': 'rgba(0, 0, 0, 0.04)',
      },
    ],
  ])('theme %j: the page’s own values win over the shared ones', (theme, expected) => {
    if (theme) document.documentElement.setAttribute('data-theme', theme);
    for (const [name, value] of Object.entries(expected)) expect(variable(name)).toBe(value);
    expect(variable('--color-accent')).toBe('#0693ff');
    expect(variable('--accent-gradient')).toBe('linear-gradient(135deg, #004ef8 0%, #08c8ff 100%)');
  });

  const animated = () =>
    [...document.querySelectorAll('.force-update-fullscreen-overlay *')].filter((el) => {
      // The test document keeps the shorthand as written.
      const cs = getComputedStyle(el);
      const value = cs.animationName || cs.animation;
      return value !== '' && value !== 'none';
    });

  it('nothing is animated while an update waits for a choice; the spinner turns while checking', async () => {
    const check = deferred();
    fakes.ipc.answer('checkUpdate', () => check.promise);
    await open();
    expect(animated().map((el) => el.className)).toEqual(['update-spinner-ring']);
    check.resolve(record());
    await waitForState('available');
    expect(animated()).toEqual([]);
  }, 30_000);
});

describe('the view after an action', () => {
  const base = {
    state: UpdateState.Checking,
    record: null,
    runningVersion: '',
    progress: 0,
    error: '',
    searched: false,
    waiting: null,
  };
  const rec = record();
  const later = record({ version: '2.4.0' });
  it.each([
    ['a search with none leaves it checking', base, { type: 'searched', record: null }, { ...base, searched: true }],
    [
      'a search whose check failed says so',
      base,
      { type: 'searched', record: null, checkFailed: true },
      { ...base, state: 'check-failed' },
    ],
    [
      'a failed check after a record came keeps that record',
      { ...base, state: 'available', record: later },
      { type: 'searched', record: null, checkFailed: true },
      null,
    ],
    [
      'a search ending after a record came keeps that record',
      { ...base, state: 'available', record: later },
      { type: 'searched', record: rec },
      null,
    ],
    [
      'the version after a record came changes nothing',
      { ...base, state: 'available', record: later, searched: true },
      { type: 'version', version: '2.1.0' },
      null,
    ],
    [
      'a record while installing waits',
      { ...base, state: 'installing', record: rec },
      { type: 'record', record: later },
      { ...base, state: 'installing', record: rec, waiting: later },
    ],
    [
      'a record after a failure is offered',
      { ...base, state: 'download-error', record: rec, error: 'x' },
      { type: 'record', record: later },
      { ...base, state: 'available', record: later },
    ],
    [
      'progress outside a download changes nothing',
      { ...base, state: 'installing', progress: 100 },
      { type: 'progress', progress: 40 },
      null,
    ],
    [
      'the same progress again changes nothing',
      { ...base, state: 'downloading', progress: 40 },
      { type: 'progress', progress: 40 },
      null,
    ],
    [
      'a release with nothing waiting keeps the failure',
      { ...base, state: 'install-error', error: 'x' },
      { type: 'released' },
      null,
    ],
    [
      'a release offers the record that waited',
      { ...base, state: 'download-error', record: rec, waiting: later },
      { type: 'released' },
      { ...base, state: 'available', record: later },
    ],
  ])('%s', (_name, view, action, expected) => {
    const next = updateView(view, action);
    if (expected === null) expect(next).toBe(view);
    else expect(next).toEqual(expected);
  });
});
