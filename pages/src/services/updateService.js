// The update operations the settings and update pages share. Each one settles and never
// rejects: a failure ends in a console message and a neutral result. The last record a
// check found is cached in local storage for the update page.
import { version as packageVersion } from '../../package.json';
import logo from '../assets/logo.png';
import { invoke } from '../shell/ipc.js';
import { getAllWebviews, getCurrentWindow } from '../shell/window.js';

export const PENDING_UPDATE_KEY = 'ombravista_pending_update';
export const UPDATE_WINDOW = 'updates';
/** The front-end package's version: shown until the native part answers, and when it cannot. */
export const APP_VERSION = packageVersion;
/** The address of the product logo among the embedded files. */
export const LOGO_URL = logo;

export { getAllWebviews, getCurrentWindow };

const storage = () => globalThis.localStorage;

/** The native version text; the package version when the command rejects. */
export async function getAppVersion() {
  try {
    return await invoke('appVersion');
  } catch {
    return APP_VERSION;
  }
}

/**
 * Asks the update service and tells what came of it: {record} with the record found, or
 * null when no update is offered; {error} when the check itself failed, which is no
 * answer about updates at all. Caches the record found (or forgets the cache when none is
 * offered); a failed check leaves the cache as it was. A cache that cannot be written is
 * written to the console and changes nothing of the outcome: the check did answer.
 */
export async function checkForUpdateOutcome() {
  let record;
  try {
    record = await invoke('checkUpdate');
  } catch (error) {
    console.warn('Update check failed:', error);
    return { error: error ?? 'the update check failed' };
  }
  const found = record === undefined ? null : record;
  try {
    if (found === null) storage().removeItem(PENDING_UPDATE_KEY);
    else storage().setItem(PENDING_UPDATE_KEY, JSON.stringify(found));
  } catch (error) {
    console.warn('Update record not cached:', error);
  }
  return { record: found };
}

/**
 * The record a check found, or null: for callers that only act on an update found (a
 * failed check is written to the console and acts like none).
 */
export async function checkForUpdate() {
  return (await checkForUpdateOutcome()).record ?? null;
}

/** Opens the update window, or brings it forward; a given record is cached first. */
export async function showUpdateWindow(record) {
  try {
    if (record !== undefined && record !== null) storage().setItem(PENDING_UPDATE_KEY, JSON.stringify(record));
    await invoke('openUpdateWindow', { update: record ?? null });
  } catch (error) {
    console.error('Failed to open update window:', error);
  }
}

/** Closes the update window; a missing window is no error. */
export async function closeUpdateWindow() {
  try {
    await invoke('closeWindow', { window: UPDATE_WINDOW });
  } catch (error) {
    console.error('Failed to close update window:', error);
  }
}

// True for the view that shows this very page.
const isThisPage = (view) => view.url !== '' && view.url === globalThis.location?.href;

/**
 * Opens the update window for `record`. A forced record first hides the tray icon and
 * closes every other window, this page's own among them; the update window then takes the
 * record from the native slot.
 *
 * Closing this page's window ends this page, and whatever it has not sent by then is lost,
 * so everything else is sent before that close: the tray request and the update window
 * first, then the other windows, this one last. A failure to list the views or to hide the
 * tray stops the operation with a console error before anything is closed.
 */
export async function enterForcedUpdate(record) {
  if (record === null || record === undefined || record.is_force_update !== true) {
    showUpdateWindow();
    return;
  }
  let views;
  try {
    views = await getAllWebviews();
    await invoke('set_tray_visibility', { visible: false });
  } catch (error) {
    console.error(error);
    return;
  }
  showUpdateWindow();
  const others = views.filter((v) => v.label !== UPDATE_WINDOW);
  const ordered = [...others.filter((v) => !isThisPage(v)), ...others.filter(isThisPage)];
  for (const view of ordered) invoke('closeWindow', { window: view.label }).catch(() => {});
}
