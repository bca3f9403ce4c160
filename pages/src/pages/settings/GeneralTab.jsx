// The General tab: language, theme, start at login, the accessibility toolbar, the three
// global shortcuts and application updates. Language, theme and the toolbar take effect at
// once; the shortcuts when "Save Shortcuts" is pressed.
import { Accessibility, Keyboard, Languages, Power, RefreshCw, Sun, Moon } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { SegmentedSwitch } from '../../components/SegmentedSwitch.jsx';
import { ShortcutField } from '../../components/ShortcutField.jsx';
import { Spinner } from '../../components/Spinner.jsx';
import { ToggleSwitch } from '../../components/ToggleSwitch.jsx';
import { useLanguage } from '../../i18n/useLanguage.js';
import { isAccessibilityEnabled, setAccessibilityEnabled } from '../../services/accessibilitySwitch.js';
import { loadSettings, saveSettings } from '../../services/settings.js';
import { DEFAULT_THEME, storedTheme, storeTheme } from '../../services/theme.js';
import { shortcutSetProblem } from '../../services/shortcutKeys.js';
import { APP_VERSION, getAppVersion } from '../../services/updateService.js';
import { emitQuietly, invoke } from '../../shell/ipc.js';
import { LanguageSelector } from './LanguageSelector.jsx';
import { UpdatesSection } from './UpdatesSection.jsx';

export const SAVING_MS = 2000;

/** The event that pauses the program's global shortcuts while a recorder listens. */
export const RECORDING_EVENT = 'shortcut-recording';

export const PROBLEM_TEXTS = Object.freeze({ invalid: 'shortcut_invalid', duplicate: 'shortcut_duplicate' });

// Each shortcut's record field and the keys of its title, hint and placeholder.
export const SHORTCUT_FIELDS = Object.freeze(
  [
    ['increase', 'increase_brigtness_title', 'increase_brigtness_hint', 'increase_brigtness_placeholder'],
    ['decrease', 'decrease_brigtness_title', 'decrease_brigtness_hint', 'decrease_brigtness_placeholder'],
    ['quit', 'quit_application_title', 'quit_application_hint', 'quit_application_placeholder'],
  ].map(([field, title, hint, placeholder]) => Object.freeze({ field, title, hint, placeholder })),
);

// The tab's theme at opening: stored, else the document's, else dark.
function openingTheme() {
  return storedTheme(document.documentElement.getAttribute('data-theme') || DEFAULT_THEME);
}

function Section({ Icon, title, children }) {
  return (
    <section class="general-section">
      <h3 class="general-section-heading">
        <Icon size={20} class="general-section-icon" aria-hidden="true" />
        {title}
      </h3>
      {children}
    </section>
  );
}

function SwitchRow({ title, desc, children }) {
  return (
    <div class="flex-between general-row">
      <div class="general-row-text">
        <div class="general-row-title">{title}</div>
        <div class="muted-label">{desc}</div>
      </div>
      {children}
    </div>
  );
}

export function GeneralTab({ onTriggerUpdate }) {
  const { t } = useLanguage();
  const [theme, setTheme] = useState(openingTheme);
  const [version, setVersion] = useState(APP_VERSION);
  const [startAtLogin, setStartAtLogin] = useState(false);
  const [toolbarOn, setToolbarOn] = useState(isAccessibilityEnabled);
  const [shortcuts, setShortcuts] = useState(() => {
    const { increase, decrease, quit } = loadSettings();
    return { increase, decrease, quit };
  });
  const [saving, setSaving] = useState(false);
  // Why the last "Save Shortcuts" was refused: {field, reason}, until the next edit or save.
  const [problem, setProblem] = useState(null);

  // A switch reports after its busy time with the handler of the drawing it was flipped
  // in, maybe overlapping a command still under way: it decides by the state read here.
  const switches = useRef({});
  switches.current = { startAtLogin, toolbarOn };
  // Whether the tab is still mounted when a command answers (nothing to draw by it).
  const live = useRef(true);
  // The timer that ends the saving time, cleared when the tab goes.
  const savingTimer = useRef(0);

  useEffect(() => {
    storeTheme(theme);
  }, [theme]);

  useEffect(() => {
    live.current = true;
    getAppVersion().then((v) => live.current && typeof v === 'string' && v !== '' && setVersion(v));
    invoke('plugin:autostart|is_enabled').then(
      (enabled) => live.current && setStartAtLogin(Boolean(enabled)),
      (error) => console.error('Failed to check startup status:', error),
    );
    // A page that goes away while a recorder listens must not leave the shortcuts paused.
    const leave = () => emitQuietly(RECORDING_EVENT, false);
    window.addEventListener('pagehide', leave);
    return () => {
      live.current = false;
      clearTimeout(savingTimer.current);
      window.removeEventListener('pagehide', leave);
    };
  }, []);

  const listening = (on) => {
    emitQuietly(RECORDING_EVENT, on);
  };

  const chooseTheme = (value) => {
    if (value !== theme) setTheme(value);
  };

  const flipStartAtLogin = async () => {
    const enabled = switches.current.startAtLogin;
    try {
      await invoke(enabled ? 'plugin:autostart|disable' : 'plugin:autostart|enable');
      if (live.current) setStartAtLogin(!enabled);
    } catch (error) {
      console.error('Failed to update startup configuration:', error);
    }
  };

  const flipToolbar = async () => {
    const on = switches.current.toolbarOn;
    try {
      await invoke(on ? 'hideAccessibilityWindow' : 'openAccessibilityWindow');
      setAccessibilityEnabled(!on);
      if (live.current) setToolbarOn(!on);
    } catch (error) {
      console.error('Failed to update accessibility configuration:', error);
    }
  };

  // A set that cannot be registered is not saved: the shortcuts in use stay, and the user
  // is told which field to record again.
  const saveShortcuts = () => {
    const { increase, decrease, quit } = shortcuts;
    const texts = { increase, decrease, quit };
    const refused = shortcutSetProblem(texts);
    setProblem(refused);
    if (refused) return;
    setSaving(true);
    clearTimeout(savingTimer.current);
    savingTimer.current = setTimeout(() => live.current && setSaving(false), SAVING_MS);
    saveSettings(texts);
    for (const event of ['reg-shortcuts', 'sync-shortcuts']) emitQuietly(event, texts);
  };

  return (
    <div class={`general-tab${saving ? ' disabled' : ''}`}>
      <h2 class="general-heading">{t('nav_setting')}</h2>
      <div class="card general-card">
        <Section Icon={Languages} title={t('settings_language')}>
          <p class="muted-label general-desc">{t('settings_language_desc')}</p>
          <LanguageSelector />
        </Section>
        <Section Icon={Sun} title={t('settings_appearance')}>
          <SwitchRow title={t('settings_theme')} desc={t('settings_theme_desc')}>
            <SegmentedSwitch
              isOn={theme === 'dark'}
              onChange={chooseTheme}
              a={{ icon: <Sun size={16} />, label: t('theme_light', 'Light'), value: 'light' }}
              b={{ icon: <Moon size={16} />, label: t('theme_dark', 'Dark'), value: 'dark' }}
            />
          </SwitchRow>
        </Section>
        <Section Icon={Power} title={t('settings_auto_start')}>
          <SwitchRow title={t('settings_auto_start_title')} desc={t('settings_auto_start_desc')}>
            <ToggleSwitch isOn={startAtLogin} onChange={flipStartAtLogin} label={t('settings_auto_start_title')} />
          </SwitchRow>
        </Section>
        <Section Icon={Accessibility} title={t('settings_accessibility')}>
          <SwitchRow title={t('settings_accessibility_title')} desc={t('settings_accessibility_desc')}>
            <ToggleSwitch isOn={toolbarOn} onChange={flipToolbar} label={t('settings_accessibility_title')} />
          </SwitchRow>
        </Section>
        <Section Icon={Keyboard} title={t('settings_shortcuts')}>
          <div class="general-row-title">{t('settings_shortcuts_title')}</div>
          <p class="muted-label general-desc">{t('settings_shortcuts_desc')}</p>
          <div class="shortcut-fields">
            {SHORTCUT_FIELDS.map(({ field, title, hint, placeholder }) => (
              <ShortcutField
                key={field}
                title={t(title)}
                hint={t(hint)}
                placeholder={t(placeholder)}
                value={shortcuts[field]}
                invalid={problem?.field === field}
                onChange={(text) => {
                  setProblem(null);
                  setShortcuts((s) => ({ ...s, [field]: text }));
                }}
                onListening={listening}
              />
            ))}
          </div>
          {problem ? (
            <p class="shortcut-error" role="alert">
              {`${t(SHORTCUT_FIELDS.find((f) => f.field === problem.field).title)}: ${t(PROBLEM_TEXTS[problem.reason])}`}
            </p>
          ) : null}
          <div class="shortcut-save">
            <button type="button" class="btn-primary" onClick={saveShortcuts}>
              {saving ? <Spinner size={16} /> : null}
              {t(saving ? 'saving' : 'save_shortcut')}
            </button>
          </div>
        </Section>
        <Section Icon={RefreshCw} title={t('settings_updates')}>
          <UpdatesSection version={version} onTriggerUpdate={onTriggerUpdate} />
        </Section>
      </div>
    </div>
  );
}
