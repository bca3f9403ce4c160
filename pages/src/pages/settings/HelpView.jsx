// The help view: an introduction over five cards.
import { Accessibility, CalendarClock, Compass, Keyboard, Rocket } from 'lucide-preact';
import { useLanguage } from '../../i18n/useLanguage.js';

export const HELP_CARDS = Object.freeze([
  { id: 'start', Icon: Rocket, title: 'help_getting_started_title', text: 'help_getting_started_desc' },
  { id: 'discover', Icon: Compass, title: 'help_discovery_title', text: 'help_discovery_desc' },
  { id: 'schedule', Icon: CalendarClock, title: 'help_schedule_title', text: 'help_schedule_desc' },
  { id: 'shortcuts', Icon: Keyboard, title: 'help_shortcuts_title', text: 'help_shortcuts_desc' },
  { id: 'accessibility', Icon: Accessibility, title: 'help_accessibility_title', text: 'help_accessibility_desc' },
]);

export function HelpView() {
  const { t } = useLanguage();
  return (
    <section class="help-view">
      <h2 class="help-heading">{t('nav_help')}</h2>
      <p class="help-intro">{t('help_intro_desc')}</p>
      <div class="help-grid">
        {HELP_CARDS.map(({ id, Icon, title, text }) => (
          <article key={id} class={`card glass-panel help-card help-card-${id}`}>
            <div class="help-card-icon">
              <Icon size={26} aria-hidden="true" />
            </div>
            <h3 class="help-card-title">{t(title)}</h3>
            <p class="help-card-text">{t(text)}</p>
          </article>
        ))}
      </div>
    </section>
  );
}
