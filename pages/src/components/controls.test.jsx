import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SegmentedSwitch } from './SegmentedSwitch.jsx';
import { ToggleSwitch } from './ToggleSwitch.jsx';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('ToggleSwitch', () => {
  it('is busy for 400 ms after a flip, then reports and takes the new position', () => {
    const onChange = vi.fn();
    const { container } = render(<ToggleSwitch isOn={false} onChange={onChange} />);
    const input = container.querySelector('input');
    fireEvent.click(input);
    expect(input.disabled).toBe(true);
    expect(container.querySelector('.spin')).not.toBeNull();
    act(() => vi.advanceTimersByTime(399));
    expect(onChange).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(onChange).toHaveBeenCalledWith(true);
    expect(input.disabled).toBe(false);
    expect(container.querySelector('.toggle-switch').classList.contains('on')).toBe(true);
    expect(container.querySelector('.spin')).toBeNull();
  });

  it('follows its user whenever isOn changes', () => {
    const { container, rerender } = render(<ToggleSwitch isOn={false} />);
    rerender(<ToggleSwitch isOn />);
    expect(container.querySelector('input').checked).toBe(true);
    rerender(<ToggleSwitch isOn={false} />);
    expect(container.querySelector('.toggle-switch').classList.contains('on')).toBe(false);
  });

  it('reports nothing when it goes away while busy', () => {
    const onChange = vi.fn();
    const { container, unmount } = render(<ToggleSwitch isOn onChange={onChange} />);
    fireEvent.click(container.querySelector('input'));
    unmount();
    act(() => vi.advanceTimersByTime(1000));
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe('SegmentedSwitch', () => {
  const a = { icon: <i class="icon-a" />, label: 'Light', value: 'light' };
  const b = { icon: <i class="icon-b" />, label: 'Dark', value: 'dark' };
  const segments = (c) => [...c.querySelectorAll('.segment')];

  it('lights B when isOn and A otherwise', () => {
    const { container, rerender } = render(<SegmentedSwitch isOn a={a} b={b} />);
    expect(segments(container).map((s) => s.classList.contains('lit'))).toEqual([false, true]);
    rerender(<SegmentedSwitch isOn={false} a={a} b={b} />);
    expect(segments(container).map((s) => s.classList.contains('lit'))).toEqual([true, false]);
  });

  it('after a click is busy for 400 ms with a spinner on the unlit segment, then reports its value', () => {
    const onChange = vi.fn();
    const { container } = render(<SegmentedSwitch isOn a={a} b={b} onChange={onChange} />);
    fireEvent.click(segments(container)[0]);
    expect(segments(container).every((s) => s.disabled)).toBe(true);
    expect(segments(container)[0].querySelector('.spin')).not.toBeNull();
    expect(segments(container)[1].querySelector('.icon-b')).not.toBeNull();
    act(() => vi.advanceTimersByTime(400));
    expect(onChange).toHaveBeenCalledWith('light');
    expect(segments(container).some((s) => s.disabled)).toBe(false);
  });

  it('does nothing when read-only', () => {
    const onChange = vi.fn();
    const { container } = render(<SegmentedSwitch isOn readonly a={a} b={b} onChange={onChange} />);
    fireEvent.click(segments(container)[0]);
    act(() => vi.advanceTimersByTime(1000));
    expect(onChange).not.toHaveBeenCalled();
    expect(container.querySelector('.spin')).toBeNull();
  });
});
