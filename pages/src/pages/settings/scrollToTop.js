// Brings a scroller back to its top-left corner, if there is one.
export function scrollToTop(scroller) {
  if (!scroller) return;
  scroller.scrollTop = 0;
  scroller.scrollLeft = 0;
}
