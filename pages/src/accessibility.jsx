import './global.js';
import './styles/accessibility.css';
import { initTranslations } from './i18n/index.js';
import { mount } from './mount.jsx';

// Placeholder content until the page itself is built.
function Page() {
  return <div class="page-placeholder accessibility-page" />;
}

initTranslations();
mount(<Page />);
