import './styles/index.css';
import { initTranslations } from './i18n/index.js';
import { mount } from './mount.jsx';
import { Overlay } from './pages/Overlay.jsx';
import { announceStoredTheme } from './services/theme.js';

initTranslations();
announceStoredTheme();
mount(<Overlay />);
