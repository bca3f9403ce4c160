import './global.js';
import './styles/setting.css';
import { mount } from './mount.jsx';

// Placeholder content until the page itself is built.
function Page() {
  return <div class="page-placeholder setting-page" />;
}

mount(<Page />);
