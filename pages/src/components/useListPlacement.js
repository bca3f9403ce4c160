// Where an open option list goes: below its field when it fits there, else on the side with
// more room, and never longer than the room it has. The list lives inside the settings
// window's scrolling content area, under its sticky tab strip; a list that ran past either
// would be cut off by the window's edge, its last rows out of reach.
import { useLayoutEffect, useState } from 'preact/hooks';

/** The gap between a field and its list, and the least room kept to the edge (px). */
export const LIST_GAP = 8;
export const EDGE_MARGIN = 8;
/** The list's own limit (px), as its style sheet sets it. */
export const LIST_MAX_HEIGHT = 300;

/**
 * The list's side and height for a field whose box is `field`, inside the visible band
 * `bounds` ({top, bottom}, same coordinates). `wanted` is the list's full height.
 */
export function placeList(field, bounds, wanted = LIST_MAX_HEIGHT) {
  const want = Math.min(wanted, LIST_MAX_HEIGHT);
  const below = Math.floor(bounds.bottom - field.bottom - LIST_GAP - EDGE_MARGIN);
  const above = Math.floor(field.top - bounds.top - LIST_GAP - EDGE_MARGIN);
  if (below >= want || below >= above) return { side: 'below', maxHeight: Math.max(0, Math.min(want, below)) };
  return { side: 'above', maxHeight: Math.max(0, Math.min(want, above)) };
}

/** The band of the window in which `node`'s list can be seen. */
export function visibleBand(node) {
  const view = node.ownerDocument?.defaultView ?? window;
  let top = 0;
  let bottom = view.innerHeight;
  const scroller = node.closest?.('.app-content');
  if (scroller) {
    const r = scroller.getBoundingClientRect();
    top = Math.max(top, r.top);
    bottom = Math.min(bottom, r.bottom);
    // Rows scrolled under the sticky tab strip are hidden by it.
    const strip = scroller.querySelector('.tab-strip');
    if (strip) top = Math.max(top, strip.getBoundingClientRect().bottom);
  }
  return { top, bottom };
}

/**
 * The height a list needs to show all its rows: its content and padding (scrollHeight) and
 * its borders, which the style sheet's max-height counts too (border-box sizing). A list
 * given its scrollHeight alone would scroll by its borders' 2 px, its scroll bar showing.
 */
export function fullHeight(list) {
  if (!list) return 0;
  return list.scrollHeight + (list.offsetHeight - list.clientHeight);
}

/**
 * While `open`, the placement of the list of the field `fieldRef` (and of the list itself,
 * `listRef`, whose full height is measured); it follows window resizes.
 */
export function useListPlacement(open, fieldRef, listRef) {
  const [placement, setPlacement] = useState({ side: 'below', maxHeight: LIST_MAX_HEIGHT });
  useLayoutEffect(() => {
    if (!open) return undefined;
    const place = () => {
      const field = fieldRef.current;
      if (!field) return;
      const wanted = fullHeight(listRef?.current) || LIST_MAX_HEIGHT;
      const next = placeList(field.getBoundingClientRect(), visibleBand(field), wanted);
      setPlacement((p) => (p.side === next.side && p.maxHeight === next.maxHeight ? p : next));
    };
    place();
    window.addEventListener('resize', place);
    return () => window.removeEventListener('resize', place);
  }, [open, fieldRef, listRef]);
  return placement;
}

/** The list's inline style for a placement. */
export const listStyle = ({ side, maxHeight }) =>
  side === 'above'
    ? { top: 'auto', bottom: `calc(100% + ${LIST_GAP}px)`, maxHeight: `${maxHeight}px` }
    : { maxHeight: `${maxHeight}px` };
