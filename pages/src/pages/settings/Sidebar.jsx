// The settings window's sidebar: the logo block (also a handle to move the window), the
// three view buttons and the version at its foot.
import { CircleHelp, Info, Settings } from 'lucide-preact';
import { translate } from '../../i18n/index.js';
import { LOGO_URL } from '../../services/updateService.js';
import { dragOnPress } from './TitleBar.jsx';

export const VIEWS = Object.freeze([
  { view: 'settings', key: 'nav_setting', Icon: Settings },
  { view: 'help', key: 'nav_help', Icon: CircleHelp },
  { view: 'about', key: 'nav_about', Icon: Info },
]);

export function Sidebar({ view, version, onSelect }) {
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
          {translate('app_name')}
        </h1>
        <p class="sidebar-tagline">{translate('tagline')}</p>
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
            <span>{translate(key)}</span>
          </button>
        ))}
      </nav>
      <div class="sidebar-foot">
        <div class="sidebar-divider" />
        <span class="sidebar-version gradient-text" title={translate('tooltip_open_downloads')}>
          {`${version} `}
        </span>
      </div>
    </aside>
  );
}
