import { render } from 'preact';

// Renders a page's component into its "root" element.
export function mount(vnode, doc = document) {
  const root = doc.getElementById('root');
  if (!root) throw new Error('the page has no root element');
  render(vnode, root);
  return root;
}
