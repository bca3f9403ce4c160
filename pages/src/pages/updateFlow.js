// The update page's decisions that do not depend on the screen: where the record comes
// from, how a failure's text is shown, how a progress payload is read, and which installer
// type a record asks for.
import { invoke } from '../shell/ipc.js';
import { isPlainObject } from '../services/json.js';
import { PENDING_UPDATE_KEY } from '../services/updateService.js';

/** The running version named when the native part cannot tell it. */
export const FALLBACK_RUNNING_VERSION = '1.1.0';

/** The installer type used for a record that names none. */
export const DEFAULT_INSTALLER_TYPE = 'nsis';

export const CONNECTION_LOST_TEXT =
  'Download interrupted due to connection loss. Please verify your network connection and try again.';
export const DOWNLOAD_FAILED_TEXT =
  'Download failed due to network connection loss or server error. Please check your internet connection.';
export const INSTALLER_START_PREFIX = 'Could not start installer: ';
/** The subtitle of a failed installer start; the native text shows in the error box. */
export const INSTALL_FAILED_TEXT = 'The update was not installed. Ombravista keeps running the current version.';
/** The title and text of an update check that got no usable answer from the service. */
export const CHECK_FAILED_TITLE = 'Update Check Failed';
export const CHECK_FAILED_TEXT =
  'Ombravista could not get an answer from the update service. Check your internet connection, then choose "Check for updates" in the tray menu to try again.';

const CONNECTION_PATTERN = /connection|timeout|network|interrupted/i;
const ADDRESS_PATTERN = /https?:\/\/|\burl\b/i;

/** A record to show: a JSON object. Null, nothing, texts, numbers and lists count as none. */
export const isRecord = isPlainObject;

/** The text of a rejection: the text itself, an error's message, else its text form. */
export function errorText(error) {
  if (error === null || error === undefined) return '';
  if (typeof error === 'string') return error;
  if (typeof error.message === 'string') return error.message;
  return String(error);
}

/**
 * What the page says about a failed download, chosen from the native text: a lost
 * connection in the page's own words, a text that names no address as it stands, and
 * anything else (an argument error about the address, nothing at all) as a general failure.
 */
export function downloadErrorText(text) {
  const t = text ?? '';
  if (CONNECTION_PATTERN.test(t)) return CONNECTION_LOST_TEXT;
  if (t !== '' && !ADDRESS_PATTERN.test(t)) return t;
  return DOWNLOAD_FAILED_TEXT;
}

/** A progress payload as a whole percentage held within 0 to 100 (0 when it is no number). */
export function clampProgress(payload) {
  const n = Number(payload);
  if (Number.isNaN(n)) return 0;
  return Math.min(100, Math.max(0, Math.trunc(n)));
}

/** The installer type handed to "installUpdate": the record's, or "nsis" when it is empty. */
export function installerType(record) {
  const type = record?.file_type;
  return typeof type === 'string' && type !== '' ? type : DEFAULT_INSTALLER_TYPE;
}

/**
 * Looks for the record to show, in this order: the native pending-update slot, the record
 * cached by an earlier check, a new check. A slot or cache that fails counts as none.
 * Settles with {record} (null when none is offered), or {record: null, checkFailed: true}
 * when the check itself failed, which is no answer about updates.
 */
export async function findUpdateRecord(storage = globalThis.localStorage) {
  try {
    const pending = await invoke('getPendingUpdate');
    if (isRecord(pending)) return { record: pending };
  } catch (error) {
    console.log('getPendingUpdate not available yet:', error);
  }

  try {
    const cached = storage?.getItem(PENDING_UPDATE_KEY);
    if (typeof cached === 'string') {
      const record = JSON.parse(cached);
      if (isRecord(record)) return { record };
    }
  } catch (error) {
    console.warn('Pending update parse error:', error);
  }

  try {
    const found = await invoke('checkUpdate');
    return { record: isRecord(found) ? found : null };
  } catch (error) {
    console.error('Update check error:', error);
    return { record: null, checkFailed: true };
  }
}

/** The running version: the native answer, else "1.1.0"; an empty answer also gives "1.1.0". */
export async function runningVersion() {
  let version;
  try {
    version = await invoke('appVersion');
  } catch {
    version = FALLBACK_RUNNING_VERSION;
  }
  return typeof version === 'string' && version !== '' ? version : FALLBACK_RUNNING_VERSION;
}
