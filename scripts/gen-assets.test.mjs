// Tests of the asset step: node --test scripts/gen-assets.test.mjs
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { brotliDecompressSync } from 'node:zlib';
import {
  addLogoAlias,
  compress,
  generateCxx,
  hex8,
  loadPages,
  pathHash,
  perfectHash,
  renameAssets,
  scriptHashes,
  sha256,
} from './gen-assets.mjs';

const files = (obj) => new Map(Object.entries(obj).map(([p, c]) => [p, Buffer.isBuffer(c) ? c : Buffer.from(c)]));
const text = (map, path) => map.get(path).toString('utf8');
const find = (map, re) => [...map.keys()].filter((p) => re.test(p));

describe('renameAssets', () => {
  const input = files({
    '/index.html':
      '<script type="module" src="/assets/main.js"></script><link rel="modulepreload" href="/assets/event.js">' +
      '<link rel="stylesheet" href="/assets/index.css"><img src="/logo.png">',
    '/assets/main.js': 'import{a}from"./event.js";const d=["assets/lazy.js"];fetch("/assets/event.json");',
    '/assets/event.js': 'export const a=1;// myevent.js ./event.jsx',
    '/assets/lazy.js': 'export default 2;',
    '/assets/event.json': '{}',
    '/assets/index.css': '@font-face{src:url(/assets/Font-Regular.ttf)}',
    '/assets/Font-Regular.ttf': Buffer.from([0, 1, 2, 3]),
    '/logo.png': Buffer.from([9, 9]),
    '/flags/gb.png': Buffer.from([7]),
  });
  const out = renameAssets(input);

  it('names every file under assets/ after its final content', () => {
    for (const p of out.keys()) {
      if (!p.startsWith('/assets/')) continue;
      const m = /^\/assets\/(.+)-([0-9a-f]{8})(\.\w+)$/.exec(p);
      assert.ok(m, p);
      assert.equal(m[2], hex8(out.get(p)), p);
    }
    assert.equal(out.size, input.size);
  });

  it('keeps the pages, the root logo and other folders under their names', () => {
    for (const p of ['/index.html', '/logo.png', '/flags/gb.png']) assert.ok(out.has(p), p);
    assert.deepEqual(out.get('/flags/gb.png'), Buffer.from([7]));
  });

  it('rewrites absolute, base-relative and same-folder references', () => {
    const [main] = find(out, /^\/assets\/main-/);
    const [event] = find(out, /^\/assets\/event-[0-9a-f]{8}\.js$/);
    const [json] = find(out, /^\/assets\/event-[0-9a-f]{8}\.json$/);
    const [lazy] = find(out, /^\/assets\/lazy-/);
    const [css] = find(out, /^\/assets\/index-/);
    const [font] = find(out, /^\/assets\/Font-Regular-[0-9a-f]{8}\.ttf$/);
    const html = text(out, '/index.html');
    assert.ok(html.includes(`src="${main}"`));
    assert.ok(html.includes(`href="${event}"`));
    assert.ok(html.includes(`href="${css}"`));
    assert.ok(html.includes('src="/logo.png"'), 'the root logo is not an asset reference');
    const js = text(out, main);
    assert.ok(js.includes(`from"./${event.slice('/assets/'.length)}"`), js);
    assert.ok(js.includes(`"${lazy.slice(1)}"`), js);
    assert.ok(js.includes(`"${json}"`), js);
    assert.ok(text(out, css).includes(`url(${font})`));
  });

  it('leaves look-alike names alone', () => {
    const [event] = find(out, /^\/assets\/event-[0-9a-f]{8}\.js$/);
    assert.ok(text(out, event).endsWith('// myevent.js ./event.jsx'));
  });

  it('hashes a referring file after the names it refers to are final', () => {
    const changed = new Map(input);
    changed.set('/assets/event.js', Buffer.from('export const a=2;'));
    const again = renameAssets(changed);
    const mainOf = (m) => find(m, /^\/assets\/main-/)[0];
    assert.notEqual(mainOf(again), mainOf(out), 'main refers to event, so its name follows event');
    assert.deepEqual(find(again, /^\/assets\/lazy-/), find(out, /^\/assets\/lazy-/));
  });

  it('gives files that refer to each other stable names and rewrites both', () => {
    const circle = files({
      '/index.html': '<script src="/assets/a.js"></script>',
      '/assets/a.js': 'import"./b.js";',
      '/assets/b.js': 'import"./a.js";',
    });
    const one = renameAssets(circle);
    const two = renameAssets(circle);
    assert.deepEqual([...one.keys()].sort(), [...two.keys()].sort());
    const [a] = find(one, /^\/assets\/a-/);
    const [b] = find(one, /^\/assets\/b-/);
    assert.equal(text(one, a), `import"./${b.slice(8)}";`);
    assert.equal(text(one, b), `import"./${a.slice(8)}";`);
    assert.ok(text(one, '/index.html').includes(a));
  });
});

describe('addLogoAlias', () => {
  it('serves the root logo under assets/ with the same bytes', () => {
    const logo = Buffer.from([0x89, 0x50, 0x4e, 0x47, 1, 2]);
    const out = addLogoAlias(files({ '/index.html': '', '/logo.png': logo }));
    const alias = `/assets/logo-${hex8(logo)}.png`;
    assert.deepEqual(out.get(alias), logo);
    assert.deepEqual([...out.keys()].sort(), ['/assets/' + alias.slice(8), '/index.html', '/logo.png'].sort());
  });

  it('keeps an existing identical copy and refuses a different one', () => {
    const logo = Buffer.from([1, 2, 3]);
    const alias = `/assets/logo-${hex8(logo)}.png`;
    assert.equal(addLogoAlias(files({ '/logo.png': logo, [alias]: logo })).size, 2);
    assert.throws(() => addLogoAlias(files({ '/logo.png': logo, '/assets/logo-00000000.png': Buffer.from([4]) })));
  });

  it('does nothing without a logo', () => {
    assert.equal(addLogoAlias(files({ '/index.html': 'x' })).size, 1);
  });
});

describe('tables', () => {
  it('perfect hash puts every key in a slot of its own', () => {
    const keys = Array.from({ length: 40 }, (_, i) => `/assets/file-${i}.js`);
    const { seed, slots } = perfectHash(keys);
    assert.equal(slots.length & (slots.length - 1), 0, 'power of two');
    const mask = BigInt(slots.length - 1);
    keys.forEach((k, i) => assert.equal(slots[Number(pathHash(k, seed) & mask)], i, k));
    assert.equal(slots.filter((s) => s >= 0).length, keys.length);
  });

  it('path hash depends on the seed and on every byte', () => {
    assert.notEqual(pathHash('/index.html', 0), pathHash('/index.html', 1));
    assert.notEqual(pathHash('/index.html', 0), pathHash('/index.htmL', 0));
    assert.notEqual(pathHash('/a', 0), pathHash('/a\0', 0));
  });

  it('compression round-trips', () => {
    const data = Buffer.from('<!doctype html>'.repeat(50));
    assert.deepEqual(brotliDecompressSync(compress('/index.html', data)), data);
    assert.deepEqual(brotliDecompressSync(compress('/x.png', Buffer.alloc(0))), Buffer.alloc(0));
  });

  it('script hashes follow file-name order in the policy form', () => {
    const dir = mkdtempSync(join(tmpdir(), 'gen-assets-'));
    writeFileSync(join(dir, '02-b.js'), 'b');
    writeFileSync(join(dir, '01-a.js'), 'a');
    writeFileSync(join(dir, 'notes.txt'), 'not a script');
    const hashes = scriptHashes(dir);
    assert.deepEqual(hashes, [`'sha256-${sha256('a').toString('base64')}'`, `'sha256-${sha256('b').toString('base64')}'`]);
    for (const h of hashes) assert.equal(h.length, 53);
    assert.deepEqual(scriptHashes(join(dir, 'missing')), []);
  });

  it('the C++ source has no empty arrays when there are no script hashes', () => {
    const { source } = generateCxx(files({ '/index.html': 'x' }), []);
    assert.ok(!source.includes('kGlobalScriptHashes'));
    assert.ok(source.includes('{"/index.html", std::span<const std::uint8_t>(kFile0), 1}'));
  });

  it('takes the flag images from their folder of the built pages, under their plain names', () => {
    const dist = mkdtempSync(join(tmpdir(), 'gen-assets-dist-'));
    mkdirSync(join(dist, 'assets'));
    mkdirSync(join(dist, 'flags'));
    writeFileSync(join(dist, 'index.html'), '<script type="module" src="/assets/event.js"></script>');
    // The pages build a flag's address from the row's code at run time.
    const script = 'const f=e=>`./flags/${e.flagCode.toLowerCase()}.png`;';
    writeFileSync(join(dist, 'assets', 'event.js'), script);
    const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]);
    writeFileSync(join(dist, 'flags', 'in.png'), png);
    const { files: set, builtin } = loadPages(dist);
    assert.ok(!builtin);
    const table = addLogoAlias(renameAssets(set));
    assert.deepEqual(table.get('/flags/in.png'), png);
    const [event] = find(table, /^\/assets\/event-[0-9a-f]{8}\.js$/);
    assert.equal(text(table, event), script);
    const { source } = generateCxx(table, []);
    assert.ok(source.includes(`{"/flags/in.png", std::span<const std::uint8_t>(`), source);
    assert.ok(source.includes(`// /flags/in.png: ${png.length} bytes`));
  });

  it('without built pages the built-in set is one overlay document', () => {
    const { files: set, builtin } = loadPages(join(tmpdir(), 'no-such-dist'));
    assert.ok(builtin);
    assert.deepEqual([...set.keys()], ['/index.html']);
    assert.match(set.get('/index.html').toString(), /<title>Main Frame<\/title>/);
  });
});
