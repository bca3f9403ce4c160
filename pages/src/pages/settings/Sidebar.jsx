// The settings window's sidebar: the logo block (also a handle to move the window), the
// three view buttons and the version at its foot.
import { CircleHelp, Info, Settings } from 'lucide-preact';
import { useLanguage } from '../../i18n/useLanguage.js';
import { LOGO_URL } from '../../services/updateService.js';
import { dragOnPress } from './TitleBar.jsx';

export const VIEWS = Object.freeze([
  { view: 'settings', key: 'nav_setting', Icon: Settings },
  { view: 'help', key: 'nav_help', Icon: CircleHelp },
  { view: 'about', key: 'nav_about', Icon: Info },
]);

export function Sidebar({ view, version, onSelect }) {
  const { t } = useLanguage();
  return (
    <aside class="app-sidebar">
      <div class="sidebar-logo" data-drag-region onMouseDown={dragOnPress}>
        <img
          class="sidebar-logo-image"
          src={LOGO_URL}
          alt="Ombravista Logo"
          width="96"
          height="96"
          draggable={false}
          data-drag-region
        />
        <h1 class="sidebar-name gradient-text" data-drag-region>
          {t('app_name')}
        </h1>
        <p class="sidebar-tagline">{t('tagline')}</p>
      </div>
      <nav class="sidebar-nav">
        {VIEWS.map(({ view: v, key, Icon }) => (
          <button
            key={v}
            type="button"
            class={`sidebar-button${v === view ? ' active' : ''}`}
            aria-current={v === view ? 'page' : undefined}
            onClick={() => onSelect(v)}
          >
            <Icon size={20} aria-hidden="true" />
            <span>{t(key)}</span>
          </button>
        ))}
      </nav>
      <div class="sidebar-foot">
        <div class="sidebar-divider" />
        <span class="sidebar-version gradient-text" title={t('tooltip_open_downloads')}>
          {`${version} `}
        </span>
      </div>
    </aside>
  );
}
