import { render } from 'preact';
import { useState } from 'preact/hooks';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakes, settle } from '../test/fakes.js';
import { useShellEvents } from './useShellEvents.js';

let ipc;
let removeFakes;
let root;

beforeEach(() => {
  ({ ipc, remove: removeFakes } = installFakes());
  document.body.innerHTML = '<div id="root"></div>';
  root = document.getElementById('root');
});
afterEach(async () => {
  await act(() => render(null, root));
  removeFakes();
  vi.restoreAllMocks();
});

// Renders, lets the effects run, then lets the registrations settle.
async function mount(vnode) {
  await act(() => render(vnode, root));
  await act(() => settle());
}
async function unmount() {
  await act(() => render(null, root));
  await act(() => settle());
}

// Records what each handler hears; the handler of "a" also names the render it came from.
let setLabel;
function Listener({ seen }) {
  const [label, set] = useState('first');
  setLabel = set;
  useShellEvents({
    a: (payload) => seen.push([label, payload]),
    b: (payload) => seen.push(['b', payload]),
    c: (payload) => seen.push(['c', payload]),
  });
  return <p>{label}</p>;
}

describe('useShellEvents', () => {
  it('subscribes in the given order at mount and hands the payload to the latest handler', async () => {
    const seen = [];
    await mount(<Listener seen={seen} />);
    expect(ipc.listen.mock.calls.map((c) => c[0])).toEqual(['a', 'b', 'c']);

    await act(async () => ipc.deliver('a', 1));
    await act(async () => setLabel('second'));
    await act(async () => {
      ipc.deliver('a', 2);
      ipc.deliver('c', { x: 3 });
    });
    expect(seen).toEqual([
      ['first', 1],
      ['second', 2],
      ['c', { x: 3 }],
    ]);
    // Rendering again subscribes nothing more.
    expect(ipc.listen).toHaveBeenCalledTimes(3);
  });

  it('takes a list of pairs as well, in its order', async () => {
    const seen = [];
    function Pairs() {
      useShellEvents([
        ['z', (p) => seen.push(['z', p])],
        ['y', (p) => seen.push(['y', p])],
      ]);
      return null;
    }
    await mount(<Pairs />);
    expect(ipc.listen.mock.calls.map((c) => c[0])).toEqual(['z', 'y']);
    await act(async () => ipc.deliver('y', 'yes'));
    expect(seen).toEqual([['y', 'yes']]);
  });

  it('stops every subscription at unmount', async () => {
    const seen = [];
    await mount(<Listener seen={seen} />);
    expect(ipc.listeners.size).toBe(3);
    await unmount();
    expect(ipc.listeners.size).toBe(0);
    expect(ipc.unlisten.mock.calls.map((c) => c[0])).toEqual(['a', 'b', 'c']);
    ipc.deliver('a', 'late');
    expect(seen).toEqual([]);
  });

  it('stops at once a registration that completes after unmount, and registers no more', async () => {
    let finish;
    ipc.listen.mockImplementationOnce((event, fn) => {
      ipc.listeners.set(99, { event, fn });
      return new Promise((resolve) => (finish = () => resolve(99)));
    });
    await mount(<Listener seen={[]} />);
    expect(ipc.listen).toHaveBeenCalledTimes(1);
    await unmount();
    await act(async () => {
      finish();
      await settle();
    });
    expect(ipc.unlisten).toHaveBeenCalledWith('a', 99);
    expect(ipc.listeners.size).toBe(0);
    expect(ipc.listen).toHaveBeenCalledTimes(1);
  });

  it('writes a refused registration to the console and goes on with the others', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    ipc.listen.mockImplementationOnce(() => Promise.reject('Command plugin:event|listen not allowed by ACL'));
    const seen = [];
    await mount(<Listener seen={seen} />);
    expect(error).toHaveBeenCalledWith('Cannot listen to a:', 'Command plugin:event|listen not allowed by ACL');
    expect(ipc.listening('a')).toBe(false);
    await act(async () => ipc.deliver('b', 'still'));
    expect(seen).toEqual([['b', 'still']]);
  });
});
