// The Schedule tab of the settings view: the standard tint and level, the animated border,
// and the day and night schedules. Edits stay in the form until "Save Configuration"
// stores them and tells the other pages; "Reset Default" brings back the defaults. While
// the tab is open it follows the levels set elsewhere and the changes of mode.
import { Calendar, CloudSun, Moon, Sparkles, SlidersHorizontal, Sun } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { ColorPicker } from '../../components/ColorPicker.jsx';
import { OptionDropdown } from '../../components/OptionDropdown.jsx';
import { RangeSlider } from '../../components/RangeSlider.jsx';
import { SegmentedSwitch } from '../../components/SegmentedSwitch.jsx';
import { Spinner } from '../../components/Spinner.jsx';
import { TimeRange } from '../../components/TimeRange.jsx';
import { ToggleSwitch } from '../../components/ToggleSwitch.jsx';
import { translate } from '../../i18n/index.js';
import { useLanguage } from '../../i18n/useLanguage.js';
import { BrightnessMode, levelField } from '../../services/modes.js';
import { currentScheduleMode } from '../../services/schedule.js';
import { loadSettings, resetSettings, saveSettings } from '../../services/settings.js';
import { emitQuietly } from '../../shell/ipc.js';
import { useShellEvents } from '../../shell/useShellEvents.js';
import '../../styles/schedule.css';

/** The record fields this tab edits: all but the shortcuts and the mode. */
export const FORM_FIELDS = Object.freeze([
  'color',
  'opacity',
  'isPrismEnabled',
  'prismMode',
  'prismSpeed',
  'prismWidth',
  'prismRadius',
  'canUseDayMode',
  'dayFrom',
  'dayTo',
  'dayColor',
  'dayOpacity',
  'canUseNightMode',
  'nightFrom',
  'nightTo',
  'nightColor',
  'nightOpacity',
]);

export const PRISM_MODES = Object.freeze(['linear', 'radial', 'conic']);

/** How long both buttons stay busy after a save or a reset. */
export const BUSY_MS = 2_000;

const MODES = new Set(Object.values(BrightnessMode));

/** The form's values, taken from a record. */
export function formOf(record) {
  return Object.fromEntries(FORM_FIELDS.map((field) => [field, record[field]]));
}

/** A level as whole percent: "35%". */
export const percentText = (level) => `${Math.round(level * 100)}%`;

// The record as the tab opens: the stored one, with the mode the clock gives now (kept in
// the tab only).
function openingRecord() {
  const record = loadSettings();
  const mode = currentScheduleMode(record);
  return mode === record.mode ? record : { ...record, mode };
}

const modeIcon = (mode, size) => {
  if (mode === BrightnessMode.Day) return <Sun size={size} />;
  if (mode === BrightnessMode.Night) return <Moon size={size} />;
  return <CloudSun size={size} />;
};

function Divider() {
  return <div class="schedule-divider" />;
}

// An icon and a heading, with a muted description under them.
function Heading({ class: className, icon, tag: Tag, title, desc }) {
  return (
    <header class={className}>
      <div class="schedule-heading">
        {icon}
        <Tag>{title}</Tag>
      </div>
      <p class="muted-label">{desc}</p>
    </header>
  );
}

function LabelledValue({ title, value }) {
  return (
    <div class="schedule-value-row">
      <span class="field-title">{title}</span>
      <span class="text-accent">{value}</span>
    </div>
  );
}

export function ScheduleTab() {
  useLanguage();
  // The tab's record and form, kept in a ref as well so that handlers always act on the
  // latest values, even before the page has drawn them.
  const [state, setState] = useState(() => {
    const record = openingRecord();
    return { record, form: formOf(record) };
  });
  const latest = useRef(state);
  const [busy, setBusy] = useState(false);
  const busyTimer = useRef(0);
  useEffect(() => () => clearTimeout(busyTimer.current), []);

  const update = (next) => {
    latest.current = next;
    setState(next);
  };
  // A new record refills the whole form: unsaved edits are dropped.
  const replaceRecord = (record) => update({ record, form: formOf(record) });
  const edit = (fields) => update({ ...latest.current, form: { ...latest.current.form, ...fields } });

  const startBusy = () => {
    setBusy(true);
    clearTimeout(busyTimer.current);
    busyTimer.current = setTimeout(() => setBusy(false), BUSY_MS);
  };

  // A level set elsewhere (shortcut, toolbar, tray) goes into the current mode's field of
  // the tab's record; the overlay page has stored it already.
  const levelFromElsewhere = (payload) => {
    if (typeof payload !== 'number' || !Number.isFinite(payload)) return;
    const level = Number(payload.toFixed(2));
    const { record } = latest.current;
    replaceRecord({ ...record, [levelField(record.mode)]: level });
  };

  useShellEvents([
    ['shortcut-opacity', levelFromElsewhere],
    ['accessibility-opacity', levelFromElsewhere],
    ['trayicon-opacity', levelFromElsewhere],
    [
      'shift-changed',
      (mode) => {
        if (!MODES.has(mode)) return;
        saveSettings({ mode });
        replaceRecord({ ...latest.current.record, mode });
      },
    ],
  ]);

  const save = () => {
    startBusy();
    const values = formOf(latest.current.form);
    const merged = { ...latest.current.record, ...values };
    const mode = currentScheduleMode(merged);
    saveSettings({ ...values, mode });
    const record = { ...merged, mode };
    replaceRecord(record);
    emitQuietly('config-changed', record);
  };

  const reset = () => {
    startBusy();
    const fresh = resetSettings();
    const record = { ...fresh, mode: currentScheduleMode(fresh) };
    replaceRecord(record);
    emitQuietly('config-changed', record);
    emitQuietly('reg-shortcuts', record);
  };

  const { record, form } = state;
  const mode = record.mode;
  const outlined = (m) => (mode === m ? ' highlight-outline' : '');
  const off = (on) => (on ? '' : ' disabled');
  const scheduleIcon =
    mode === BrightnessMode.Day ? (
      <Sun size={16} />
    ) : mode === BrightnessMode.Night ? (
      <Moon size={16} />
    ) : (
      <Calendar size={16} />
    );

  const scheduleCard = (which) => {
    const day = which === BrightnessMode.Day;
    const key = (name) => `${which}${name}`;
    const enabled = form[day ? 'canUseDayMode' : 'canUseNightMode'];
    return (
      <section class={`card schedule-card ${which}-card${outlined(which)}`}>
        <div class="flex-between schedule-card-head">
          <div class="schedule-heading">
            <span class="schedule-icon">{day ? <Sun size={20} /> : <Moon size={20} />}</span>
            <div>
              <h3>{translate(`${which}_mode`)}</h3>
              <p class="muted-label">{translate(`${which}_mode_desc`)}</p>
            </div>
          </div>
          <ToggleSwitch
            isOn={enabled}
            label={translate(`${which}_mode`)}
            onChange={(on) => edit({ [day ? 'canUseDayMode' : 'canUseNightMode']: on })}
          />
        </div>
        <Divider />
        <div class={`flex-between schedule-card-body${off(enabled)}`}>
          <TimeRange
            title={translate('time_range')}
            from={form[key('From')]}
            to={form[key('To')]}
            onChange={(from, to) => edit({ [key('From')]: from, [key('To')]: to })}
          />
          <div class="schedule-field schedule-color-field">
            <span class="field-title">{translate(`${which}_color`)}</span>
            <ColorPicker
              value={form[key('Color')]}
              label={translate(`${which}_color`)}
              onChange={(color) => edit({ [key('Color')]: color })}
            />
          </div>
          <div class="schedule-field schedule-level-field">
            <LabelledValue title={translate(`${which}_brightness`)} value={percentText(form[key('Opacity')])} />
            <RangeSlider
              value={form[key('Opacity')]}
              min="0"
              max="1"
              step="0.01"
              margin={17}
              label={translate(`${which}_brightness`)}
              onChange={(level) => edit({ [key('Opacity')]: level })}
            />
          </div>
        </div>
      </section>
    );
  };

  const prismSlider = (field, titleKey, unit, min, max, step) => (
    <div class="schedule-field schedule-wide-field">
      <LabelledValue title={translate(titleKey)} value={`${form[field]}${unit}`} />
      <RangeSlider
        value={form[field]}
        min={min}
        max={max}
        step={step}
        margin={27}
        label={translate(titleKey)}
        onChange={(value) => edit({ [field]: value })}
      />
    </div>
  );

  return (
    <div class={`schedule-tab${busy ? ' disabled' : ''}`}>
      <Heading
        class="schedule-title"
        icon={<SlidersHorizontal size={22} class="schedule-accent" />}
        tag="h2"
        title={translate('general_setting')}
        desc={translate('general_setting_desc')}
      />

      <section class={`card schedule-general${outlined(BrightnessMode.Standard)}`}>
        <div class="flex-between schedule-row schedule-mode-row">
          <div class="schedule-heading">
            <span class="schedule-icon">{modeIcon(mode, 20)}</span>
            <h3>{translate('current_brightness_mode')}</h3>
          </div>
          <SegmentedSwitch
            isOn={mode !== BrightnessMode.Standard}
            readonly
            a={{ icon: <CloudSun size={16} />, label: translate('standard'), value: BrightnessMode.Standard }}
            b={{ icon: scheduleIcon, label: translate('schedule'), value: 'schedule' }}
          />
        </div>
        <Divider />
        <div class="flex-between schedule-row schedule-standard-row">
          <div class="schedule-field">
            <span class="field-title">{translate('overlay_color')}</span>
            <ColorPicker value={form.color} label={translate('overlay_color')} onChange={(color) => edit({ color })} />
          </div>
          <div class="schedule-field schedule-wide-field">
            <LabelledValue title={translate('manual_brightness')} value={percentText(form.opacity)} />
            <RangeSlider
              value={form.opacity}
              min="0"
              max="1"
              step="0.01"
              margin={17}
              label={translate('manual_brightness')}
              onChange={(opacity) => edit({ opacity })}
            />
            <p class="muted-label">{translate('manual_brightness_desc')}</p>
          </div>
        </div>
        <Divider />
        <div class="flex-between schedule-row schedule-prism-head">
          <div class="schedule-heading">
            <span class="schedule-icon">
              <Sparkles size={20} />
            </span>
            <h3>{translate('prismatic_effect')}</h3>
          </div>
          <ToggleSwitch
            isOn={form.isPrismEnabled}
            label={translate('prismatic_effect')}
            onChange={(isPrismEnabled) => edit({ isPrismEnabled })}
          />
        </div>
        <div class={`flex-between schedule-prism-row${off(form.isPrismEnabled)}`}>
          <div class="schedule-field schedule-wide-field">
            <span class="field-title">{translate('prismatic_effect_mode')}</span>
            <OptionDropdown
              options={PRISM_MODES}
              value={form.prismMode}
              label={translate('prismatic_effect_mode')}
              onChange={(prismMode) => edit({ prismMode })}
            />
          </div>
          {prismSlider('prismSpeed', 'animation_speed', 's', '1', '20', '0.1')}
          {prismSlider('prismWidth', 'effect_width', 'px', '1', '10', '1')}
          {prismSlider('prismRadius', 'effect_radius', 'px', '0', '200', '0.1')}
        </div>
      </section>

      <Heading
        class="schedule-section-title"
        icon={<Calendar size={18} class="schedule-accent" />}
        tag="h3"
        title={translate('schedule_modes')}
        desc={translate('schedule_modes_desc')}
      />

      {scheduleCard(BrightnessMode.Day)}
      <div class="schedule-gap" />
      {scheduleCard(BrightnessMode.Night)}

      <footer class="schedule-footer">
        <button type="button" class="btn-danger" disabled={busy} onClick={reset}>
          {busy ? <Spinner size={16} /> : null}
          {busy ? translate('saving') : translate('restore_default')}
        </button>
        <button type="button" class="btn-primary" disabled={busy} onClick={save}>
          {busy ? <Spinner size={16} /> : null}
          {busy ? translate('saving') : translate('saving_configuration')}
        </button>
      </footer>
    </div>
  );
}
