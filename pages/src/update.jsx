import './global.js';
import './styles/update.css';
import { initTranslations } from './i18n/index.js';
import { mount } from './mount.jsx';
import { UpdatePage } from './pages/UpdatePage.jsx';
import { applyStoredTheme } from './services/theme.js';

applyStoredTheme();
initTranslations();
mount(<UpdatePage />);
