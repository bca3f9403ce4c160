// Shared by the settings, update and toolbar pages: the shared stylesheet.
import './styles/global.css';
