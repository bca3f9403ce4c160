// The updates section of the General tab: the version, a status line, a check on demand
// and, once the last check found an update, "Update Now" and its release notes.
import { Download, RefreshCw } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { Spinner } from '../../components/Spinner.jsx';
import { translate } from '../../i18n/index.js';
import { useLanguage } from '../../i18n/useLanguage.js';
import { checkForUpdateOutcome, showUpdateWindow } from '../../services/updateService.js';

const isForced = (record) => record?.is_force_update === true;
const hasText = (v) => v !== undefined && v !== null && v !== '';

/**
 * The status line's text and its kind ("found-forced", "found", or the state's name). A
 * check that failed says so: it must not read as "up to date". `t` gives the texts.
 */
export function updateStatus({ checking, checked, failed = false, update }, t = translate) {
  if (checking) return { kind: 'checking', text: t('settings_update_checking') };
  if (!checked) return { kind: 'idle', text: t('settings_update_idle') };
  if (failed) return { kind: 'failed', text: t('settings_update_failed') };
  if (!update) return { kind: 'uptodate', text: t('settings_update_uptodate') };
  const head = t(isForced(update) ? 'settings_update_mandatory' : 'settings_update_available');
  const size = hasText(update.size) ? `(${update.size})` : '';
  return { kind: isForced(update) ? 'found-forced' : 'found', text: `${head}: v${update.version} ${size}` };
}

export function UpdatesSection({ version, onTriggerUpdate }) {
  const { t } = useLanguage();
  const [checking, setChecking] = useState(false);
  const [checked, setChecked] = useState(false);
  const [update, setUpdate] = useState(null);
  const [failed, setFailed] = useState(false);
  const live = useRef(true);
  useEffect(() => () => (live.current = false), []);

  const check = async () => {
    setChecking(true);
    setChecked(false);
    const outcome = await checkForUpdateOutcome();
    if (!live.current) return;
    // A failed check tells nothing about updates: what an earlier check found is no longer
    // offered as if this one had confirmed it.
    const failedNow = 'error' in outcome;
    const record = failedNow ? null : outcome.record;
    setFailed(failedNow);
    setUpdate(record);
    setChecked(true);
    if (isForced(record)) onTriggerUpdate?.(record);
    setChecking(false);
  };
  const updateNow = () => {
    if (isForced(update)) onTriggerUpdate?.(update);
    else showUpdateWindow(update);
  };

  const status = updateStatus({ checking, checked, failed, update }, t);
  return (
    <div class="updates">
      <div class="updates-row">
        <div class="updates-info">
          <div class="updates-product">
            <span class="updates-product-name">{`${t('app_name')} ${t('desktop')}`}</span>
            <span class="updates-badge">{`v${version}`}</span>
          </div>
          <p class={`updates-status status-${status.kind}`}>{status.text}</p>
        </div>
        <div class="updates-actions">
          <button type="button" class="btn-secondary updates-check" disabled={checking} onClick={check}>
            {checking ? <Spinner size={16} /> : <RefreshCw size={16} aria-hidden="true" />}
            {t(checking ? 'btn_checking' : 'btn_check_updates')}
          </button>
          {update ? (
            <button type="button" class="btn-primary updates-now" onClick={updateNow}>
              <Download size={16} aria-hidden="true" />
              {t('btn_update_now')}
            </button>
          ) : null}
        </div>
      </div>
      {update ? (
        <div class="release-notes">
          <div class="release-notes-head">
            <span class="release-notes-title">{`${t('realease_notes')} (v${update.version})`}</span>
            {hasText(update.size) ? <span class="release-notes-size">{`${t('size')}: ${update.size}`}</span> : null}
          </div>
          {hasText(update.notes) ? <div class="release-notes-text">{String(update.notes)}</div> : null}
        </div>
      ) : null}
    </div>
  );
}
