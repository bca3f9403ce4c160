import './global.js';
import './styles/accessibility.css';
import { initTranslations } from './i18n/index.js';
import { mount } from './mount.jsx';
import { AccessibilityToolbar } from './pages/AccessibilityToolbar.jsx';

initTranslations();
mount(<AccessibilityToolbar />);
