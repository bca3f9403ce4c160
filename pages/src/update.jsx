import './global.js';
import './styles/update.css';
import { mount } from './mount.jsx';

// Placeholder content until the page itself is built.
function Page() {
  return <div class="page-placeholder update-page" />;
}

mount(<Page />);
