// The Schedule tab of the settings view: the standard tint and level, the animated border,
// and the day and night schedules. Edits stay in the form until "Save Configuration"
// stores them and tells the other pages; "Reset Default" brings back the defaults. While
// the tab is open it follows the levels set elsewhere and the changes of mode.
import { Calendar, CloudSun, Moon, Sparkles, SlidersHorizontal, Sun } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { ColorPicker } from '../../components/ColorPicker.jsx';
import { OptionDropdown } from '../../components/OptionDropdown.jsx';
import { RangeSlider, sliderValue } from '../../components/RangeSlider.jsx';
import { SegmentedSwitch } from '../../components/SegmentedSwitch.jsx';
import { Spinner } from '../../components/Spinner.jsx';
import { TimeRange } from '../../components/TimeRange.jsx';
import { ToggleSwitch } from '../../components/ToggleSwitch.jsx';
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

// The texts of the day and the night cards.
export const CARD_TEXTS = Object.freeze({
  [BrightnessMode.Day]: Object.freeze({
    mode: 'day_mode',
    desc: 'day_mode_desc',
    color: 'day_color',
    brightness: 'day_brightness',
  }),
  [BrightnessMode.Night]: Object.freeze({
    mode: 'night_mode',
    desc: 'night_mode_desc',
    color: 'night_color',
    brightness: 'night_brightness',
  }),
});

// The border's sliders: field, title key and unit.
export const PRISM_SLIDERS = Object.freeze([
  Object.freeze({ field: 'prismSpeed', title: 'animation_speed', unit: 's' }),
  Object.freeze({ field: 'prismWidth', title: 'effect_width', unit: 'px' }),
  Object.freeze({ field: 'prismRadius', title: 'effect_radius', unit: 'px' }),
]);

export const PRISM_MODES = Object.freeze(['linear', 'radial', 'conic']);

/** How long both buttons stay busy after a save or a reset. */
export const BUSY_MS = 2_000;

const MODES = new Set(Object.values(BrightnessMode));

/** The form's values, taken from a record. */
export function formOf(record) {
  return Object.fromEntries(FORM_FIELDS.map((field) => [field, record[field]]));
}

// Each slider's range: min, max and step.
const LEVEL_RANGE = Object.freeze(['0', '1', '0.01']);
const SLIDER_RANGES = Object.freeze({
  opacity: LEVEL_RANGE,
  dayOpacity: LEVEL_RANGE,
  nightOpacity: LEVEL_RANGE,
  prismSpeed: Object.freeze(['1', '20', '0.1']),
  prismWidth: Object.freeze(['1', '10', '1']),
  prismRadius: Object.freeze(['0', '200', '0.1']),
});

// The form of a record as the tab shows and saves it: each slider's value as its input
// holds it, in its range and on its steps.
function shownForm(record) {
  const form = formOf(record);
  for (const [field, [min, max, step]] of Object.entries(SLIDER_RANGES)) {
    form[field] = sliderValue(form[field], min, max, step);
  }
  return form;
}

const slider = (field) => {
  const [min, max, step] = SLIDER_RANGES[field];
  return { min, max, step };
};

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
  const { t } = useLanguage();
  const [state, setState] = useState(() => {
    const record = openingRecord();
    return { record, form: shownForm(record) };
  });
  const [busy, setBusy] = useState(false);
  // The busy time's timer: cleared when the tab goes or a new save restarts it.
  const busyTimer = useRef(0);
  useEffect(() => () => clearTimeout(busyTimer.current), []);

  // A new record refills the whole form: unsaved edits are dropped.
  const replaceRecord = (record) => setState({ record, form: shownForm(record) });
  // Each edit builds on the one before, even when two come before the tab draws again.
  const edit = (fields) => setState((s) => ({ ...s, form: { ...s.form, ...fields } }));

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
    setState(({ record }) => {
      const next = { ...record, [levelField(record.mode)]: level };
      return { record: next, form: shownForm(next) };
    });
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
        setState(({ record }) => {
          const next = { ...record, mode };
          return { record: next, form: shownForm(next) };
        });
      },
    ],
  ]);

  const save = () => {
    startBusy();
    const values = formOf(state.form);
    const merged = { ...state.record, ...values };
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
    const texts = CARD_TEXTS[which];
    const key = (name) => `${which}${name}`;
    const enabled = form[day ? 'canUseDayMode' : 'canUseNightMode'];
    return (
      <section class={`card schedule-card ${which}-card${outlined(which)}`}>
        <div class="flex-between schedule-card-head">
          <div class="schedule-heading">
            <span class="schedule-icon">{day ? <Sun size={20} /> : <Moon size={20} />}</span>
            <div>
              <h3>{t(texts.mode)}</h3>
              <p class="muted-label">{t(texts.desc)}</p>
            </div>
          </div>
          <ToggleSwitch
            isOn={enabled}
            label={t(texts.mode)}
            onChange={(on) => edit({ [day ? 'canUseDayMode' : 'canUseNightMode']: on })}
          />
        </div>
        <Divider />
        <div class={`flex-between schedule-card-body${off(enabled)}`}>
          <TimeRange
            title={t('time_range')}
            from={form[key('From')]}
            to={form[key('To')]}
            onChange={(from, to) => edit({ [key('From')]: from, [key('To')]: to })}
          />
          <div class="schedule-field schedule-color-field">
            <span class="field-title">{t(texts.color)}</span>
            <ColorPicker
              value={form[key('Color')]}
              label={t(texts.color)}
              onChange={(color) => edit({ [key('Color')]: color })}
            />
          </div>
          <div class="schedule-field schedule-level-field">
            <LabelledValue title={t(texts.brightness)} value={percentText(form[key('Opacity')])} />
            <RangeSlider
              value={form[key('Opacity')]}
              {...slider(key('Opacity'))}
              margin={17}
              label={t(texts.brightness)}
              onChange={(level) => edit({ [key('Opacity')]: level })}
            />
          </div>
        </div>
      </section>
    );
  };

  const prismSlider = ({ field, title: titleKey, unit }) => (
    <div key={field} class="schedule-field schedule-wide-field">
      <LabelledValue title={t(titleKey)} value={`${form[field]}${unit}`} />
      <RangeSlider
        value={form[field]}
        {...slider(field)}
        margin={27}
        label={t(titleKey)}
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
        title={t('general_setting')}
        desc={t('general_setting_desc')}
      />

      <section class={`card schedule-general${outlined(BrightnessMode.Standard)}`}>
        <div class="flex-between schedule-row schedule-mode-row">
          <div class="schedule-heading">
            <span class="schedule-icon">{modeIcon(mode, 20)}</span>
            <h3>{t('current_brightness_mode')}</h3>
          </div>
          <SegmentedSwitch
            isOn={mode !== BrightnessMode.Standard}
            readonly
            a={{ icon: <CloudSun size={16} />, label: t('standard'), value: BrightnessMode.Standard }}
            b={{ icon: scheduleIcon, label: t('schedule'), value: 'schedule' }}
          />
        </div>
        <Divider />
        <div class="flex-between schedule-row schedule-standard-row">
          <div class="schedule-field">
            <span class="field-title">{t('overlay_color')}</span>
            <ColorPicker value={form.color} label={t('overlay_color')} onChange={(color) => edit({ color })} />
          </div>
          <div class="schedule-field schedule-wide-field">
            <LabelledValue title={t('manual_brightness')} value={percentText(form.opacity)} />
            <RangeSlider
              value={form.opacity}
              {...slider('opacity')}
              margin={17}
              label={t('manual_brightness')}
              onChange={(opacity) => edit({ opacity })}
            />
            <p class="muted-label">{t('manual_brightness_desc')}</p>
          </div>
        </div>
        <Divider />
        <div class="flex-between schedule-row schedule-prism-head">
          <div class="schedule-heading">
            <span class="schedule-icon">
              <Sparkles size={20} />
            </span>
            <h3>{t('prismatic_effect')}</h3>
          </div>
          <ToggleSwitch
            isOn={form.isPrismEnabled}
            label={t('prismatic_effect')}
            onChange={(isPrismEnabled) => edit({ isPrismEnabled })}
          />
        </div>
        <div class={`flex-between schedule-prism-row${off(form.isPrismEnabled)}`}>
          <div class="schedule-field schedule-wide-field">
            <span class="field-title">{t('prismatic_effect_mode')}</span>
            <OptionDropdown
              options={PRISM_MODES}
              value={form.prismMode}
              label={t('prismatic_effect_mode')}
              onChange={(prismMode) => edit({ prismMode })}
            />
          </div>
          {PRISM_SLIDERS.map(prismSlider)}
        </div>
      </section>

      <Heading
        class="schedule-section-title"
        icon={<Calendar size={18} class="schedule-accent" />}
        tag="h3"
        title={t('schedule_modes')}
        desc={t('schedule_modes_desc')}
      />

      {scheduleCard(BrightnessMode.Day)}
      <div class="schedule-gap" />
      {scheduleCard(BrightnessMode.Night)}

      <footer class="schedule-footer">
        <button type="button" class="btn-danger" disabled={busy} onClick={reset}>
          {busy ? <Spinner size={16} /> : null}
          {busy ? t('saving') : t('restore_default')}
        </button>
        <button type="button" class="btn-primary" disabled={busy} onClick={save}>
          {busy ? <Spinner size={16} /> : null}
          {busy ? t('saving') : t('saving_configuration')}
        </button>
      </footer>
    </div>
  );
}
