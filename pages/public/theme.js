// The stored theme on the root element before anything of the page is drawn: a plain script
// in the head runs before the first frame, the page's modules only after it may be on the
// screen. (The key is the one of src/services/theme.js.)
try {
  const theme = localStorage.getItem('ombravista-theme');
  if (theme) document.documentElement.setAttribute('data-theme', theme);
} catch {
  // No storage: the page opens in its default theme.
}
