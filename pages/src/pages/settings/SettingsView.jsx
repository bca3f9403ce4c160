// The settings view: a tab strip that sticks to the top of the content while it scrolls,
// over the selected tab. Only the selected tab is mounted.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useLanguage } from '../../i18n/useLanguage.js';
import { GeneralTab } from './GeneralTab.jsx';
import { ScheduleTab } from './ScheduleTab.jsx';
import { scrollToTop } from './scrollToTop.js';

export const TABS = Object.freeze([
  { tab: 'general', key: 'setting_tab_general' },
  { tab: 'schedule', key: 'setting_tab_schedule' },
]);

export function SettingsView({ onTriggerUpdate }) {
  const { t } = useLanguage();
  const [tab, setTab] = useState('general');
  const view = useRef(null);
  // The tabs share the content area's scroller: a tab chosen shows from its top.
  useLayoutEffect(() => scrollToTop(view.current?.closest('.app-content')), [tab]);
  return (
    <div class="settings-view" ref={view}>
      <div class="tab-strip" role="tablist">
        {TABS.map(({ tab: each, key }) => (
          <button
            key={each}
            type="button"
            role="tab"
            aria-selected={each === tab}
            class={`tab${each === tab ? ' selected' : ''}`}
            onClick={() => setTab(each)}
          >
            {t(key)}
          </button>
        ))}
      </div>
      {tab === 'general' ? <GeneralTab onTriggerUpdate={onTriggerUpdate} /> : <ScheduleTab />}
    </div>
  );
}
