import './global.js';
import './styles/setting.css';
import { initTranslations } from './i18n/index.js';
import { mount } from './mount.jsx';
import { SettingsApp } from './pages/settings/SettingsApp.jsx';

initTranslations();
mount(<SettingsApp />);
