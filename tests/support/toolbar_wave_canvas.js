// The toolbar's wave as a page draws it on a canvas: the reference the native drawing is
// checked and measured against. `wave(canvas, toolbar)` sizes the canvas to the toolbar
// once and returns a function that draws one frame for the surface height `current` at
// `t` ms; `animate(canvas, toolbar, percent)` draws it on every animation frame, the
// surface starting empty and moving 7.5 % of the way to its target each frame.
function wave(canvas, toolbar) {
  const box = toolbar.getBoundingClientRect();
  const W = box.width, H = box.height, d = window.devicePixelRatio || 1;
  canvas.width = W * d;
  canvas.height = H * d;
  canvas.style.width = W + 'px';
  canvas.style.height = H + 'px';
  const ctx = canvas.getContext('2d');
  ctx.scale(d, d);
  const frame = (current, t) => {
    const y = (x) => current + 4.5 * Math.sin(0.055 * x + 0.0022 * t) + 2.2 * Math.sin(0.095 * x - 0.0031 * t) +
      2.8 * Math.sin(0.025 * x + 0.0011 * t) + 0.8 * Math.sin(0.16 * x - 0.004 * t);
    ctx.clearRect(0, 0, W, H);
    ctx.save();
    ctx.beginPath();
    ctx.rect(0, 0, W, H);
    ctx.clip();
    ctx.beginPath();
    ctx.moveTo(0, H);
    for (let x = 0; x <= W; x += 1) ctx.lineTo(x, y(x));
    ctx.lineTo(W, H);
    ctx.closePath();
    const g = ctx.createLinearGradient(0, current, 0, H);
    g.addColorStop(0, '#008EFF');
    g.addColorStop(0.45, '#0084FF');
    g.addColorStop(1, '#0050A5');
    ctx.fillStyle = g;
    ctx.fill();
    ctx.beginPath();
    for (let x = 0; x <= W; x += 1) (x === 0 ? ctx.moveTo : ctx.lineTo).call(ctx, x, y(x));
    ctx.strokeStyle = 'rgba(190, 235, 255, 0.75)';
    ctx.lineWidth = 1.3;
    ctx.stroke();
    ctx.beginPath();
    for (let x = 0; x <= W; x += 2) {
      const v = current + 5 + 2 * Math.sin(0.075 * x - 0.0027 * t);
      (x === 0 ? ctx.moveTo : ctx.lineTo).call(ctx, x, v);
    }
    ctx.strokeStyle = 'rgba(125, 211, 252, 0.20)';
    ctx.lineWidth = 2;
    ctx.stroke();
    ctx.restore();
  };
  return { frame, W, H };
}

function animate(canvas, toolbar, percent) {
  const w = wave(canvas, toolbar);
  const start = performance.now();
  let current = w.H;
  const step = () => {
    const target = w.H - (percent / 100) * w.H;
    current = current + (target - current) * 0.075;
    w.frame(current, performance.now() - start);
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
}
