// The page of the window "updates": it finds the update record, shows it with its version,
// size and release notes, downloads the installer with a progress bar and starts it; the
// native part then ends the program. A forced record offers only "Update Now" and
// "Close Application".
//
// A check that fails (no service, an answer that cannot be read, too slow) is said as such:
// "You're Up to Date" is kept for a service that answered that no update is offered.
//
// A download, and the installer start after it, run one at a time: a record that arrives
// while they run is kept and shown when they fail, so "Update Now" can never start a
// second download of an installer that is still being written. After a successful start the
// page stays on "Installing" until the program ends.
import { Bug, Download, FileText, HardDrive, LogOut, TriangleAlert } from 'lucide-preact';
import { useCallback, useEffect, useReducer, useRef } from 'preact/hooks';
import { useLanguage } from '../i18n/useLanguage.js';
import { closeUpdateWindow, LOGO_URL } from '../services/updateService.js';
import { invoke, listen } from '../shell/ipc.js';
import { useShellEvents } from '../shell/useShellEvents.js';
import {
  CHECK_FAILED_TEXT,
  CHECK_FAILED_TITLE,
  clampProgress,
  downloadErrorText,
  errorText,
  findUpdateRecord,
  INSTALL_FAILED_TEXT,
  INSTALLER_START_PREFIX,
  installerType,
  isRecord,
  runningVersion,
} from './updateFlow.js';

export const UpdateState = Object.freeze({
  Checking: 'checking',
  Available: 'available',
  Downloading: 'downloading',
  Installing: 'installing',
  UpToDate: 'up-to-date',
  CheckFailed: 'check-failed',
  DownloadError: 'download-error',
  InstallError: 'install-error',
});

const INITIAL_VIEW = Object.freeze({
  state: UpdateState.Checking,
  record: null,
  runningVersion: '',
  progress: 0,
  error: '',
  // The search of the sources has ended with no record.
  searched: false,
  // A record that arrived while a download or an installer start ran.
  waiting: null,
});

const isForced = (record) => record?.is_force_update === true;
const filled = (text) => typeof text === 'string' && text !== '';

/** The page's title and subtitle for a view, with the texts of `t`. */
function headings(view, forced, t) {
  switch (view.state) {
    case UpdateState.Checking:
      return ['Checking for updates...', 'Connecting to update service'];
    case UpdateState.Available:
      return forced
        ? [
            t('update_force_title', 'Update Required'),
            t(
              'update_force_desc',
              'A mandatory update is required to continue using Ombravista. All functionality is disabled until the application is updated.',
            ),
          ]
        : ['Update Available', 'A new version of Ombravista is ready for installation.'];
    case UpdateState.Downloading:
      return ['Downloading Update...', 'Downloading the latest version of Ombravista.'];
    case UpdateState.Installing:
      return ['Installing Update...', 'Ombravista is installing the update. The app will restart automatically.'];
    case UpdateState.UpToDate:
      return ["You're Up to Date", `Ombravista is running the latest version (${view.runningVersion})`];
    case UpdateState.CheckFailed:
      return [CHECK_FAILED_TITLE, CHECK_FAILED_TEXT];
    case UpdateState.DownloadError:
      return ['Download Failed', view.error];
    // The native text is shown once, in the error box below.
    case UpdateState.InstallError:
      return ['Installation Failed', INSTALL_FAILED_TEXT];
    default:
      return ['', ''];
  }
}

function Spinner() {
  return (
    <div class="update-spinner" aria-hidden="true">
      <div class="update-spinner-ring" />
    </div>
  );
}

function SuccessBadge() {
  return (
    <div class="update-success-badge" aria-hidden="true">
      <svg
        width="26"
        height="26"
        viewBox="0 0 24 24"
        fill="none"
        stroke="currentColor"
        stroke-width="3"
        stroke-linecap="round"
        stroke-linejoin="round"
      >
        <polyline points="20 6 9 17 4 12" />
      </svg>
    </div>
  );
}

function Logo({ forced }) {
  return (
    <div class="update-logo-wrap">
      <img class="update-logo" src={LOGO_URL} alt="Ombravista Logo" />
      {forced && (
        <div class="update-force-badge" aria-hidden="true">
          <TriangleAlert size={17} color="#fff" />
        </div>
      )}
    </div>
  );
}

function Visual({ state, forced }) {
  if (state === UpdateState.Checking || state === UpdateState.Installing) return <Spinner />;
  if (state === UpdateState.UpToDate) return <SuccessBadge />;
  return <Logo forced={forced} />;
}

function Pills({ record }) {
  return (
    <div class="update-pills">
      <span class="update-pill update-pill-version">New Version: v{record.version}</span>
      {filled(record.size) && (
        <span class="update-pill update-pill-size">
          <HardDrive size={15} />
          {record.size}
        </span>
      )}
    </div>
  );
}

function TextSection({ icon: Icon, heading, text, kind }) {
  return (
    <section class={`update-section update-section-${kind}`}>
      <div class="update-section-heading">
        <Icon size={14} />
        {heading}
      </div>
      <div class="update-section-box">{text}</div>
    </section>
  );
}

function ProgressBlock({ installing, progress }) {
  return (
    <div class="update-progress">
      <div class="update-progress-label">
        <span>{installing ? 'Installing update... Please wait' : 'Downloading update...'}</span>
        <span class="update-progress-value">{progress}%</span>
      </div>
      <div
        class="update-progress-track"
        role="progressbar"
        aria-valuemin="0"
        aria-valuemax="100"
        aria-valuenow={progress}
      >
        <div class="update-progress-bar" style={{ width: `${progress}%` }} />
      </div>
    </div>
  );
}

const available = (view, record) => ({ ...view, state: UpdateState.Available, record, progress: 0, error: '' });
const working = (state) => state === UpdateState.Downloading || state === UpdateState.Installing;

/**
 * The page's view after `action`. Every decision that depends on what the page shows now is
 * made here, on the view as it is when the action lands, never on a copy taken earlier.
 */
export function updateView(view, action) {
  switch (action.type) {
    // The search of the sources ended: a record is shown; a check that failed says so; none
    // leaves the page checking until the running version is known. A record that arrived
    // meanwhile is newer: it stays.
    case 'searched':
      if (view.state !== UpdateState.Checking) return view;
      if (action.record) return available(view, action.record);
      if (action.checkFailed) return { ...view, state: UpdateState.CheckFailed, progress: 0, error: '' };
      return { ...view, searched: true };
    case 'version':
      if (view.state !== UpdateState.Checking) return view;
      return { ...view, state: UpdateState.UpToDate, runningVersion: action.version, progress: 0, error: '' };
    // A record sent by the native side while a download or an installer start runs waits
    // for its failure; otherwise it is shown at once.
    case 'record':
      return working(view.state) ? { ...view, waiting: action.record } : available(view, action.record);
    case 'downloading':
      return { ...view, state: UpdateState.Downloading, progress: 0, error: '', waiting: null };
    case 'progress':
      if (view.state !== UpdateState.Downloading || view.progress === action.progress) return view;
      return { ...view, progress: action.progress };
    case 'installing':
      return { ...view, state: UpdateState.Installing, progress: 100 };
    case 'failed':
      return action.installing
        ? { ...view, state: UpdateState.InstallError, error: INSTALLER_START_PREFIX + action.text }
        : { ...view, state: UpdateState.DownloadError, error: downloadErrorText(action.text) };
    // The failed work has let go: the record that waited for it is offered.
    case 'released':
      return view.waiting ? { ...available(view, view.waiting), waiting: null } : view;
    default:
      return view;
  }
}

/** The update page. */
export function UpdatePage() {
  const { t } = useLanguage();
  const [view, dispatch] = useReducer(updateView, INITIAL_VIEW);
  const live = useRef(true);
  // Held from "Update Now" until the download or the installer start has failed, so a
  // second press before the page has drawn again starts nothing; after a successful start
  // it stays held, as the program is about to end.
  const busy = useRef(false);
  const stopProgress = useRef(null);

  const endProgressListener = useCallback(async () => {
    const stop = stopProgress.current;
    stopProgress.current = null;
    if (stop) await stop();
  }, []);

  const downloadAndInstall = useCallback(
    async (record) => {
      if (busy.current) return;
      busy.current = true;
      dispatch({ type: 'downloading' });
      let installing = false;
      let started = false;
      try {
        await endProgressListener();
        const stop = await listen('download-progress', (event) =>
          dispatch({ type: 'progress', progress: clampProgress(event.payload) }),
        );
        if (live.current) stopProgress.current = stop;
        else stop();
        const path = await invoke('downloadUpdateProgress', { url: record.download_url });
        installing = true;
        dispatch({ type: 'installing' });
        await invoke('installUpdate', { installerPath: path, fileType: installerType(record) });
        started = true;
      } catch (error) {
        console.error('Update download/install error:', error);
        dispatch({ type: 'failed', installing, text: errorText(error) });
      } finally {
        await endProgressListener();
        if (!started) {
          busy.current = false;
          dispatch({ type: 'released' });
        }
      }
    },
    [endProgressListener],
  );

  useEffect(() => {
    live.current = true;
    findUpdateRecord().then(({ record, checkFailed }) => dispatch({ type: 'searched', record, checkFailed }));
    return () => {
      live.current = false;
      endProgressListener();
    };
  }, [endProgressListener]);

  useShellEvents({
    'update-info-changed': (payload) => {
      console.log('Update record found', payload);
      if (isRecord(payload)) dispatch({ type: 'record', record: payload });
    },
  });

  // Only a search that found nothing asks for the running version, and only while the page
  // still checks: a record that came in the meantime is shown instead.
  const wantsVersion = view.state === UpdateState.Checking && view.searched;
  useEffect(() => {
    if (wantsVersion) runningVersion().then((version) => dispatch({ type: 'version', version }));
  }, [wantsVersion]);

  const closeApplication = useCallback(async () => {
    try {
      await invoke('exitApp');
    } catch {
      // The window is closed all the same.
    }
    await closeUpdateWindow();
  }, []);

  const { state, record, progress } = view;
  const forced = isForced(record);
  const [title, subtitle] = headings(view, forced, t);
  const failed = state === UpdateState.DownloadError || state === UpdateState.InstallError;
  const checkFailed = state === UpdateState.CheckFailed;
  const showButtons = state === UpdateState.Available || failed || checkFailed;

  return (
    <div class="force-update-fullscreen-overlay update-page" data-state={state}>
      <div class="update-glow update-glow-top" />
      <div class="update-glow update-glow-bottom" />
      <div class="update-content">
        <div class="update-visual">
          <Visual state={state} forced={forced} />
        </div>
        <h2 class="update-title">{title}</h2>
        <p class="update-subtitle">{subtitle}</p>
        {record && <Pills record={record} />}
        {state === UpdateState.Available && filled(record?.notes) && (
          <TextSection
            kind="notes"
            icon={FileText}
            heading={t('update_release_notes', 'Release Notes')}
            text={record.notes}
          />
        )}
        {failed && (
          <TextSection
            kind="error"
            icon={Bug}
            heading={
              state === UpdateState.DownloadError
                ? t('update_download_rrror', 'Download Error')
                : t('update_install_rrror', 'Install Error')
            }
            text={view.error}
          />
        )}
        {working(state) && <ProgressBlock installing={state === UpdateState.Installing} progress={progress} />}
        {showButtons && (
          <div class="update-actions">
            {state === UpdateState.Available && !forced && (
              <button type="button" class="btn-secondary update-btn-later" onClick={() => closeUpdateWindow()}>
                {t('btn_later', 'Later')}
              </button>
            )}
            {state === UpdateState.Available && (
              <button type="button" class="btn-primary update-btn-now" onClick={() => downloadAndInstall(record)}>
                <Download size={20} />
                {t('btn_update_now', 'Update Now')}
              </button>
            )}
            {(failed || checkFailed || forced) && (
              <button
                type="button"
                class="btn-secondary update-btn-close"
                onClick={() => (forced ? closeApplication() : closeUpdateWindow())}
              >
                <LogOut size={25} />
                {forced ? t('btn_close_application', 'Close Application') : t('btn_close', 'Close')}
              </button>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
