import './global.js';
import './styles/accessibility.css';
import { mount } from './mount.jsx';

// Placeholder content until the page itself is built.
function Page() {
  return <div class="page-placeholder accessibility-page" />;
}

mount(<Page />);
