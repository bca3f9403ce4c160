import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ColorPicker } from './ColorPicker.jsx';
import { OptionDropdown } from './OptionDropdown.jsx';
import { RangeSlider, rangeProgress, sliderValue } from './RangeSlider.jsx';
import { TimeRange } from './TimeRange.jsx';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const progressOf = (input) => input.style.getPropertyValue('--range-progress');

describe('RangeSlider', () => {
  it.each([
    // value, min, max, percent
    ['0.35', '0', '1', 35],
    ['5', '1', '20', (4 / 19) * 100],
    ['1', '1', '10', 0],
    ['200', '0', '200', 100],
    ['7', '7', '7', 0],
  ])('shows %s within %s..%s as %d %% of the track and reports nothing at mount', (value, min, max, percent) => {
    const onChange = vi.fn();
    const { container } = render(<RangeSlider value={value} min={min} max={max} step="0.01" onChange={onChange} />);
    const input = container.querySelector('input.range-bar');
    expect(parseFloat(progressOf(input))).toBeCloseTo(percent, 6);
    expect(progressOf(input)).toMatch(/%$/);
    expect(Number(input.value)).toBe(Number(value));
    expect(onChange).not.toHaveBeenCalled();
  });

  it('gives 0 when the range is empty', () => {
    expect(rangeProgress(3, '3', '3')).toBe(0);
    expect(rangeProgress(0.5, '0', '1')).toBe(50);
  });

  it.each([
    // value, min, max, step, held
    [0.35, '0', '1', '0.01', 0.35],
    ['5', '1', '20', '0.1', 5],
    [25, '1', '10', '1', 10],
    [-3, '0', '200', '0.1', 0],
    [10.5, '1', '10', '1', 10],
    ['0', '1', '20', '0.1', 1],
    ['abc', '0', '1', '0.01', 0.5],
    [undefined, '1', '20', '0.1', 10.5],
    // (Snapping onto the steps is the web engine's: the test document's input only clamps.)
  ])('holds %j within %s..%s by %s as %d', (value, min, max, step, held) => {
    expect(sliderValue(value, min, max, step)).toBeCloseTo(held, 9);
  });

  it('reports each move as a number and fills the track to it', () => {
    const onChange = vi.fn();
    const { container } = render(<RangeSlider value="0.5" min="0" max="1" step="0.01" onChange={onChange} />);
    const input = container.querySelector('input');
    fireEvent.input(input, { target: { value: '0.72' } });
    expect(onChange).toHaveBeenCalledExactlyOnceWith(0.72);
    expect(parseFloat(progressOf(input))).toBeCloseTo(72, 6);
  });

  it('reports a move once when its owner hands the value back', () => {
    const reports = [];
    function Owner() {
      const [level, setLevel] = useState(0.5);
      return (
        <RangeSlider
          value={level}
          min="0"
          max="1"
          step="0.01"
          onChange={(v) => {
            reports.push(v);
            setLevel(v);
          }}
        />
      );
    }
    const { container } = render(<Owner />);
    fireEvent.input(container.querySelector('input'), { target: { value: '0.72' } });
    expect(reports).toEqual([0.72]);
    expect(container.querySelector('input').value).toBe('0.72');
    expect(parseFloat(progressOf(container.querySelector('input')))).toBeCloseTo(72, 6);
  });

  it('follows a new value without reporting it', () => {
    const onChange = vi.fn();
    const { container, rerender } = render(<RangeSlider value="0.5" min="0" max="1" step="0.01" onChange={onChange} />);
    rerender(<RangeSlider value="0.3" min="0" max="1" step="0.01" onChange={onChange} />);
    expect(container.querySelector('input').value).toBe('0.3');
    expect(parseFloat(progressOf(container.querySelector('input')))).toBeCloseTo(30, 6);
    rerender(<RangeSlider value={0.8} min="0" max="1" step="0.01" onChange={onChange} />);
    expect(container.querySelector('input').value).toBe('0.8');
    expect(onChange).not.toHaveBeenCalled();
  });

  // The Schedule tab feeds every report back as the value. Two values in one frame (the two
  // levels of one shortcut press) once made the slider report the older one, get it back,
  // report the newer one and so on without end, freezing every page.
  it('fed its reports back, settles on the last of two quick values without a report', async () => {
    const reports = [];
    let setLevel;
    function Form() {
      const [level, set] = useState(0.5);
      setLevel = set;
      return (
        <RangeSlider
          value={level}
          min="0"
          max="1"
          step="0.01"
          onChange={(v) => {
            reports.push(v);
            if (reports.length < 100) set(v);
          }}
        />
      );
    }
    const { container } = render(<Form />);
    // As in the page: each level comes in a task of its own, and the page's renders and
    // effects run on their own schedule (no act), effects after the next frame.
    const frames = async (n) => {
      for (let i = 0; i < n; i += 1) {
        await vi.advanceTimersByTimeAsync(16);
      }
    };
    setLevel(0.55);
    await vi.advanceTimersByTimeAsync(0);
    setLevel(0.6);
    await frames(20);
    expect(reports).toEqual([]);
    expect(container.querySelector('input').value).toBe('0.6');
  });

  it('draws the value the input holds when the value given lies outside the range', () => {
    const onChange = vi.fn();
    const { container } = render(<RangeSlider value="25" min="1" max="10" step="1" onChange={onChange} />);
    const input = container.querySelector('input');
    expect([input.value, parseFloat(progressOf(input))]).toEqual(['10', 100]);
    expect(onChange).not.toHaveBeenCalled();
  });

  it('puts the margin above and below', () => {
    const { container } = render(<RangeSlider value="1" min="0" max="1" step="0.01" margin={17} />);
    expect(container.querySelector('input').style.margin).toBe('17px 0px');
  });
});

describe('ColorPicker', () => {
  it('shows its colour as swatch and text, and reports every change of the colour input', () => {
    const onChange = vi.fn();
    // An owner that keeps each reported colour and hands it back.
    function Owner() {
      const [color, setColor] = useState('#1d1812');
      return (
        <ColorPicker
          value={color}
          onChange={(c) => {
            onChange(c);
            setColor(c);
          }}
        />
      );
    }
    const { container } = render(<Owner />);
    const box = container.querySelector('.color-container');
    const input = box.querySelector('.color-swatch-wrap input[type="color"]');
    expect(box.tagName).toBe('LABEL'); // a click anywhere on the box reaches the input
    expect(box.textContent).toBe('#1d1812');
    fireEvent.input(input, { target: { value: '#aabbcc' } });
    expect(onChange).toHaveBeenCalledExactlyOnceWith('#aabbcc');
    expect(box.textContent).toBe('#aabbcc');
    expect(box.querySelector('.color-swatch-wrap').style.background).toMatch(/rgb\(170, 187, 204\)|#aabbcc/);
  });

  it('shows the value it is given, not a pick its owner did not keep', () => {
    const onChange = vi.fn();
    const { container } = render(<ColorPicker value="#000000" onChange={onChange} />);
    fireEvent.input(container.querySelector('input'), { target: { value: '#aabbcc' } });
    expect(onChange).toHaveBeenCalledExactlyOnceWith('#aabbcc');
    expect(container.textContent).toBe('#000000');
  });

  it('follows a new value without reporting it', () => {
    const onChange = vi.fn();
    const { container, rerender } = render(<ColorPicker value="#000000" onChange={onChange} />);
    rerender(<ColorPicker value="#201b0a" onChange={onChange} />);
    expect(container.textContent).toBe('#201b0a');
    expect(container.querySelector('input').value).toBe('#201b0a');
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe('TimeRange', () => {
  // The four parts: from hours, from minutes, to hours, to minutes.
  const setup = (from = '08:00', to = '16:00') => {
    const onChange = vi.fn();
    const view = render(<TimeRange title="Time Range" from={from} to={to} onChange={onChange} />);
    const parts = () => [...view.container.querySelectorAll('.time-range-field [role="spinbutton"]')];
    const shown = () => [...view.container.querySelectorAll('.time-field')].map((f) => f.textContent);
    // Keys pressed one after another on whatever has the focus, as a keyboard sends them.
    const press = (...keys) => keys.forEach((key) => fireEvent.keyDown(document.activeElement, { key }));
    return { ...view, onChange, parts, shown, press };
  };
  const keysOf = (typed) => (Array.isArray(typed) ? typed : [...typed]);

  it('shows its title, both times and "To"; each part is a labelled spin button', () => {
    const { container, parts, shown } = setup();
    expect(container.textContent).toBe('Time Range08:00To16:00');
    expect(shown()).toEqual(['08:00', '16:00']);
    expect(parts().map((p) => [p.getAttribute('aria-label'), p.getAttribute('aria-valuenow'), p.tabIndex])).toEqual([
      ['Time Range from hours', '8', 0],
      ['Time Range from minutes', '0', 0],
      ['Time Range to hours', '16', 0],
      ['Time Range to minutes', '0', 0],
    ]);
    expect(parts().map((p) => p.getAttribute('aria-valuemax'))).toEqual(['23', '59', '23', '59']);
  });

  it.each([
    // keys typed into the "from" hours of 08:00, the time then, the part with the focus
    ['0105', '01:05', 1],
    ['1', '01:00', 0], // a 1 may start 10..19: it waits for a second digit
    ['12', '12:00', 1],
    ['9', '09:00', 1], // no hour starts with 9 and has two digits: filled at once
    ['3', '03:00', 1],
    ['23', '23:00', 1],
    ['25', '05:00', 1], // no hour 25: the 5 starts the hours afresh, and fills them
    ['1945', '19:45', 1],
    ['076', '07:06', 1], // a 6 fills the minutes at once
    ['07593', '07:03', 1], // the minutes full, a further digit starts them afresh
    [['ArrowUp'], '09:00', 0],
    [['ArrowDown', 'ArrowDown'], '06:00', 0],
    [['Backspace'], '00:00', 0],
    [['Backspace', '5'], '05:00', 1],
    [['1', 'Backspace', '7'], '07:00', 1], // the waiting 1 is dropped
    [['1', 'Delete'], '00:00', 0],
    [['ArrowRight', '3', '0'], '08:30', 1],
    [['ArrowRight', 'ArrowLeft', '1', '4'], '14:00', 1],
    [['ArrowLeft', '1', '0'], '10:00', 1], // nothing before the hours: the focus stays
    [['ArrowRight', 'ArrowDown'], '08:59', 1],
    [['ArrowRight', 'ArrowRight', '4'], '08:04', 1], // the minutes are the last part
  ])('typing %j gives %s, the focus on part %i', (typed, time, focused) => {
    const { onChange, parts, shown, press } = setup();
    parts()[0].focus();
    press(...keysOf(typed));
    expect(onChange).toHaveBeenLastCalledWith(time, '16:00');
    expect(shown()).toEqual([time, '16:00']);
    expect(parts().indexOf(document.activeElement)).toBe(focused);
  });

  it.each([
    // start, part, key, time
    ['23:59', 0, 'ArrowUp', '00:59'],
    ['00:00', 0, 'ArrowDown', '23:00'],
    ['23:59', 1, 'ArrowUp', '23:00'], // the minutes go round without touching the hours
    ['10:00', 1, 'ArrowDown', '10:59'],
  ])('from %s, part %i with %s gives %s', (start, index, key, time) => {
    const { onChange, parts, press } = setup(start);
    parts()[index].focus();
    press(key);
    expect(onChange).toHaveBeenLastCalledWith(time, '16:00');
  });

  it('the "to" field reports both times, start first', () => {
    const { onChange, parts, press } = setup();
    parts()[2].focus();
    press('1', '7', '3', '0');
    expect(onChange).toHaveBeenLastCalledWith('08:00', '17:30');
    parts()[1].focus();
    press('1', '5');
    expect(onChange).toHaveBeenLastCalledWith('08:15', '17:30');
  });

  it('each visit to a part starts it afresh', () => {
    const { onChange, parts, press } = setup();
    parts()[0].focus();
    press('1');
    parts()[1].focus();
    parts()[0].focus();
    press('2');
    expect(onChange).toHaveBeenLastCalledWith('02:00', '16:00');
  });

  it('keys that come faster than the page draws still make the time typed', () => {
    const { onChange, parts } = setup();
    parts()[0].focus();
    // Dispatched straight, with no drawing between them.
    for (const key of '0105') {
      document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    }
    expect(onChange).toHaveBeenLastCalledWith('01:05', '16:00');
  });

  it('takes the keys it handles from the page and leaves the others alone', () => {
    const { onChange, parts } = setup();
    parts()[0].focus();
    for (const key of ['1', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Backspace', 'Delete'])
      expect(fireEvent.keyDown(parts()[0], { key })).toBe(false);
    onChange.mockClear();
    for (const key of ['Tab', 'a', ':', 'Enter', ' ']) expect(fireEvent.keyDown(parts()[0], { key })).toBe(true);
    expect(onChange).not.toHaveBeenCalled();
  });

  it('a value that is no time shows empty parts; the first typed part makes the rest 00', () => {
    const { onChange, parts, shown, press } = setup('', '24:00');
    expect(shown()).toEqual(['--:--', '--:--']);
    parts()[1].focus();
    press('4', '5');
    expect(onChange).toHaveBeenLastCalledWith('00:45', '24:00');
  });

  it('follows new start values', () => {
    const { container, rerender } = render(<TimeRange title="t" from="08:00" to="16:00" />);
    rerender(<TimeRange title="t" from="19:00" to="04:00" />);
    expect([...container.querySelectorAll('.time-field')].map((f) => f.textContent)).toEqual(['19:00', '04:00']);
  });
});

describe('OptionDropdown', () => {
  const options = ['linear', 'radial', 'conic'];
  const setup = (value = 'conic') => {
    const onChange = vi.fn();
    const view = render(<OptionDropdown options={options} value={value} onChange={onChange} />);
    const field = () => view.container.querySelector('.option-dropdown-field');
    const rows = () => [...view.container.querySelectorAll('.option-row')];
    return { ...view, onChange, field, rows };
  };

  it('shows the current option capitalised; a click opens every option with the current one checked', () => {
    const { field, rows } = setup();
    expect(field().textContent).toBe('Conic');
    expect(rows()).toEqual([]);
    fireEvent.click(field());
    expect(rows().map((r) => r.textContent)).toEqual(['Linear', 'Radial', 'Conic']);
    expect(rows().map((r) => r.classList.contains('active'))).toEqual([false, false, true]);
    expect(rows().map((r) => r.querySelector('svg') !== null)).toEqual([false, false, true]);
    fireEvent.click(field());
    expect(rows()).toEqual([]);
  });

  it('reports a choice at once, closes, and shows a spinner for 500 ms', () => {
    const { field, rows, onChange } = setup();
    fireEvent.click(field());
    fireEvent.click(rows()[1]);
    expect(onChange).toHaveBeenCalledExactlyOnceWith('radial');
    expect(rows()).toEqual([]);
    expect(field().querySelector('.spin')).not.toBeNull();
    act(() => vi.advanceTimersByTime(499));
    expect(field().querySelector('.spin')).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(field().querySelector('.spin')).toBeNull();
  });

  it('stays open on a press outside it', () => {
    const { field, rows } = setup();
    fireEvent.click(field());
    fireEvent.mouseDown(document.body);
    fireEvent.pointerDown(document.body);
    fireEvent.click(document.body);
    expect(rows()).toHaveLength(3);
  });
});
