// The page of the window "updates": it finds the update record, shows it with its version,
// size and release notes, downloads the installer with a progress bar and starts it; the
// native part then ends the program. A forced record offers only "Update Now" and
// "Close Application".
//
// A download, and the installer start after it, run one at a time: a record that arrives
// while they run is kept and shown when they fail, so "Update Now" can never start a
// second download of an installer that is still being written. After a successful start the
// page stays on "Installing" until the program ends.
import { Bug, Download, FileText, HardDrive, LogOut, TriangleAlert } from 'lucide-preact';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { translate } from '../i18n/index.js';
import { closeUpdateWindow, LOGO_URL } from '../services/updateService.js';
import { invoke, listen } from '../shell/ipc.js';
import {
  clampProgress,
  downloadErrorText,
  errorText,
  FALLBACK_RUNNING_VERSION,
  findUpdateRecord,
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
  DownloadError: 'download-error',
  InstallError: 'install-error',
});

const INITIAL_VIEW = Object.freeze({
  state: UpdateState.Checking,
  record: null,
  runningVersion: '',
  progress: 0,
  error: '',
});

const isForced = (record) => record?.is_force_update === true;
const filled = (text) => typeof text === 'string' && text !== '';

/** The page's title and subtitle for a view. */
function headings(view, forced) {
  switch (view.state) {
    case UpdateState.Checking:
      return ['Checking for updates...', 'Connecting to update service'];
    case UpdateState.Available:
      return forced
        ? [
            translate('update_force_title', 'Update Required'),
            translate(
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
    case UpdateState.DownloadError:
      return ['Download Failed', view.error];
    case UpdateState.InstallError:
      return ['Installation Failed', view.error];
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

/** The update page. */
export function UpdatePage() {
  const [view, setView] = useState(INITIAL_VIEW);
  const viewRef = useRef(view);
  viewRef.current = view;
  const loaded = useRef(false);
  const live = useRef(true);
  // True from "Update Now" until the download or the installer start has failed; after a
  // successful start it stays true, as the program is about to end.
  const busy = useRef(false);
  // A record that arrived while busy, shown when the work fails.
  const waiting = useRef(null);
  const stopProgress = useRef(null);

  const show = useCallback((next) => {
    if (!live.current) return;
    viewRef.current = next;
    setView(next);
  }, []);

  const showAvailable = useCallback(
    (record) => show({ ...viewRef.current, state: UpdateState.Available, record, progress: 0, error: '' }),
    [show],
  );

  const showUpToDate = useCallback(
    async (version) => {
      const text = version === undefined ? await runningVersion() : version || FALLBACK_RUNNING_VERSION;
      if (viewRef.current.state !== UpdateState.Checking) return;
      show({ ...viewRef.current, state: UpdateState.UpToDate, runningVersion: text, progress: 0, error: '' });
    },
    [show],
  );

  const endProgressListener = useCallback(async () => {
    const stop = stopProgress.current;
    stopProgress.current = null;
    if (stop) await stop();
  }, []);

  const loadUpdateRecord = useCallback(async () => {
    if (loaded.current) return;
    loaded.current = true;
    const record = await findUpdateRecord();
    // A record that arrived by event while the search ran is newer: it stays.
    if (viewRef.current.state !== UpdateState.Checking) return;
    if (record) showAvailable(record);
    else await showUpToDate();
  }, [showAvailable, showUpToDate]);

  const downloadAndInstall = useCallback(
    async (record) => {
      if (busy.current) return;
      busy.current = true;
      waiting.current = null;
      show({ ...viewRef.current, state: UpdateState.Downloading, progress: 0, error: '' });
      let installing = false;
      let started = false;
      try {
        await endProgressListener();
        const stop = await listen('download-progress', (event) => {
          if (viewRef.current.state !== UpdateState.Downloading) return;
          const progress = clampProgress(event.payload);
          if (progress !== viewRef.current.progress) show({ ...viewRef.current, progress });
        });
        if (live.current) stopProgress.current = stop;
        else stop();
        const path = await invoke('downloadUpdateProgress', { url: record.download_url });
        installing = true;
        show({ ...viewRef.current, state: UpdateState.Installing, progress: 100 });
        await invoke('installUpdate', { installerPath: path, fileType: installerType(record) });
        started = true;
      } catch (error) {
        console.error('Update download/install error:', error);
        const text = errorText(error);
        if (installing) show({ ...viewRef.current, state: UpdateState.InstallError, error: INSTALLER_START_PREFIX + text });
        else show({ ...viewRef.current, state: UpdateState.DownloadError, error: downloadErrorText(text) });
      } finally {
        await endProgressListener();
        if (!started) {
          busy.current = false;
          const next = waiting.current;
          waiting.current = null;
          if (next) showAvailable(next);
        }
      }
    },
    [show, showAvailable, endProgressListener],
  );

  const onRecordChanged = useCallback(
    (payload) => {
      console.log('Update record found', payload);
      if (!isRecord(payload)) return;
      if (busy.current) waiting.current = payload;
      else showAvailable(payload);
    },
    [showAvailable],
  );
  const onRecordChangedRef = useRef(onRecordChanged);
  onRecordChangedRef.current = onRecordChanged;

  useEffect(() => {
    live.current = true;
    loadUpdateRecord();
    let stopRecordListener = null;
    listen('update-info-changed', (event) => onRecordChangedRef.current(event.payload))
      .then((stop) => {
        if (live.current) stopRecordListener = stop;
        else stop();
      })
      .catch((error) => console.error('Cannot listen to update-info-changed:', error));
    return () => {
      live.current = false;
      if (stopRecordListener) stopRecordListener();
      endProgressListener();
    };
  }, []);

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
  const [title, subtitle] = headings(view, forced);
  const failed = state === UpdateState.DownloadError || state === UpdateState.InstallError;
  const working = state === UpdateState.Downloading || state === UpdateState.Installing;
  const showButtons = state === UpdateState.Available || failed;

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
            heading={translate('update_release_notes', 'Release Notes')}
            text={record.notes}
          />
        )}
        {failed && (
          <TextSection
            kind="error"
            icon={Bug}
            heading={
              state === UpdateState.DownloadError
                ? translate('update_download_rrror', 'Download Error')
                : translate('update_install_rrror', 'Install Error')
            }
            text={view.error}
          />
        )}
        {working && <ProgressBlock installing={state === UpdateState.Installing} progress={progress} />}
        {showButtons && (
          <div class="update-actions">
            {state === UpdateState.Available && !forced && (
              <button type="button" class="btn-secondary update-btn-later" onClick={() => closeUpdateWindow()}>
                {translate('btn_later', 'Later')}
              </button>
            )}
            {state === UpdateState.Available && (
              <button type="button" class="btn-primary update-btn-now" onClick={() => downloadAndInstall(record)}>
                <Download size={20} />
                {translate('btn_update_now', 'Update Now')}
              </button>
            )}
            {(failed || forced) && (
              <button
                type="button"
                class="btn-secondary update-btn-close"
                onClick={() => (forced ? closeApplication() : closeUpdateWindow())}
              >
                <LogOut size={25} />
                {forced
                  ? translate('btn_close_application', 'Close Application')
                  : translate('btn_close', 'Close')}
              </button>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
