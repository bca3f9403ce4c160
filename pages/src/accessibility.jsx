import './global.js';
import './styles/accessibility.css';
import { mount } from './mount.jsx';
import { AccessibilityToolbar } from './pages/AccessibilityToolbar.jsx';

mount(<AccessibilityToolbar />);
