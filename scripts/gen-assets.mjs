#!/usr/bin/env node
// Turns the built pages into the program's embedded asset table:
//   1. every file under assets/ gets its content-hash name, <name>-<8 hex>.<ext>, and every
//      reference to it in the other files is rewritten;
//   2. the product logo is kept at /logo.png and, with the same bytes, under assets/;
//   3. every file is compressed with brotli;
//   4. a C++ source is written with the table (path, compressed bytes) behind a static
//      perfect hash, the hashes of the scripts the shell injects into every page, and the
//      per-page script hashes (empty for every page).
//
// Usage: node gen-assets.mjs --out <file.cpp> --scripts <shell/scripts> [--dist <pages/dist>]
// Without --dist (or with a missing folder) a tiny built-in page set is used instead.
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, posix, relative, sep } from 'node:path';
import { pathToFileURL } from 'node:url';
import { brotliCompressSync, constants as zc } from 'node:zlib';

const TEXT_EXTENSIONS = new Set(['.html', '.js', '.mjs', '.css', '.json', '.svg', '.txt', '.map', '.webmanifest']);

const BUILTIN_INDEX = `<!doctype html>
<html lang="en">
  <head>
    <meta charset="UTF-8" />
    <meta name="viewport" content="width=device-width, initial-scale=1.0" />
    <title>Main Frame</title>
  </head>
  <body>
    <div id="root"></div>
  </body>
</html>
`;

export const sha256 = (bytes) => createHash('sha256').update(bytes).digest();
export const hex8 = (bytes) => sha256(bytes).toString('hex').slice(0, 8);
const extOf = (p) => posix.extname(p).toLowerCase();
const isText = (p) => TEXT_EXTENSIONS.has(extOf(p));
const escapeRegExp = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

function walk(dir, root = dir, out = new Map()) {
  for (const name of readdirSync(dir).sort()) {
    const full = join(dir, name);
    if (statSync(full).isDirectory()) walk(full, root, out);
    else out.set('/' + relative(root, full).split(sep).join('/'), readFileSync(full));
  }
  return out;
}

// The page files: the built pages, or the built-in set when there are none.
export function loadPages(dist) {
  if (dist && existsSync(join(dist, 'index.html'))) return { files: walk(dist), builtin: false };
  return { files: new Map([['/index.html', Buffer.from(BUILTIN_INDEX)]]), builtin: true };
}

// Patterns that find references to `target` ("/assets/event.js") inside the file `from`:
// "/assets/event.js", "assets/event.js" and, from a file in the same folder, "./event.js".
function referencePatterns(target, from) {
  const rel = target.slice(1);
  const end = '(?![\\w.\\-])';
  const pats = [new RegExp(`(?<![\\w.\\-/])(/?)${escapeRegExp(rel)}${end}`, 'g')];
  if (posix.dirname(target) === posix.dirname(from)) {
    pats.push(new RegExp(`(?<![\\w.\\-/])\\./${escapeRegExp(posix.basename(target))}${end}`, 'g'));
  }
  return pats;
}

function hashedName(path, bytes) {
  const dir = posix.dirname(path);
  const ext = posix.extname(path);
  const stem = posix.basename(path, ext);
  return posix.join(dir, `${stem}-${hex8(bytes)}${ext}`);
}

// Gives every file under /assets/ its content-hash name and rewrites the references.
// A file is hashed after the files it refers to have their final names, so its name
// follows its final content; files that refer to each other in a circle are hashed with
// the circle's own references still in their plain form.
export function renameAssets(input) {
  const files = new Map([...input].map(([p, b]) => [p, isText(p) ? b.toString('utf8') : b]));
  const renamed = [...files.keys()].filter((p) => p.startsWith('/assets/'));
  const names = new Map(); // plain path -> hashed path

  const refsOf = (from) => {
    const content = files.get(from);
    if (typeof content !== 'string') return [];
    return renamed.filter((t) => referencePatterns(t, from).some((re) => re.test(content)));
  };
  const edges = new Map([...files.keys()].map((p) => [p, refsOf(p)]));

  const rewrite = (from, targets) => {
    let content = files.get(from);
    if (typeof content !== 'string') return;
    for (const t of targets) {
      if (!names.has(t)) continue;
      const newRel = names.get(t).slice(1);
      const [abs, local] = referencePatterns(t, from);
      content = content.replace(abs, (_m, slash) => slash + newRel);
      if (local) content = content.replace(local, `./${posix.basename(newRel)}`);
    }
    files.set(from, content);
  };

  // Strongly connected components in dependency-first order (Tarjan).
  const order = [];
  const index = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  let counter = 0;
  const visit = (v) => {
    index.set(v, counter);
    low.set(v, counter++);
    stack.push(v);
    onStack.add(v);
    for (const w of edges.get(v)) {
      if (!index.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v), low.get(w)));
      } else if (onStack.has(w)) low.set(v, Math.min(low.get(v), index.get(w)));
    }
    if (low.get(v) === index.get(v)) {
      const scc = [];
      let w;
      do {
        w = stack.pop();
        onStack.delete(w);
        scc.push(w);
      } while (w !== v);
      order.push(scc.sort());
    }
  };
  for (const p of [...files.keys()].sort()) if (!index.has(p)) visit(p);

  for (const scc of order) {
    for (const p of scc) rewrite(p, edges.get(p));
    for (const p of scc) {
      if (!p.startsWith('/assets/')) continue;
      const c = files.get(p);
      names.set(p, hashedName(p, typeof c === 'string' ? Buffer.from(c) : c));
    }
    for (const p of scc) rewrite(p, edges.get(p));
  }

  const out = new Map();
  for (const [p, c] of files) {
    const name = names.get(p) ?? p;
    const bytes = typeof c === 'string' ? Buffer.from(c) : c;
    const prev = out.get(name);
    if (prev && !prev.equals(bytes)) throw new Error(`two different files would both be served as ${name}`);
    out.set(name, bytes);
  }
  return out;
}

// The logo is served at /logo.png and, with the same bytes, as /assets/logo-<hash>.png.
export function addLogoAlias(files) {
  const logo = files.get('/logo.png');
  if (!logo) return files;
  const alias = `/assets/logo-${hex8(logo)}.png`;
  const existing = files.get(alias);
  if (existing && !existing.equals(logo)) throw new Error(`${alias} differs from /logo.png`);
  files.set(alias, logo);
  for (const p of files.keys()) {
    if (/^\/assets\/logo-[0-9a-f]{8}\.png$/.test(p) && p !== alias) {
      throw new Error(`${p} is not the same image as /logo.png`);
    }
  }
  return files;
}

export function compress(path, bytes) {
  return brotliCompressSync(bytes, {
    params: {
      [zc.BROTLI_PARAM_QUALITY]: 11,
      [zc.BROTLI_PARAM_MODE]: isText(path) ? zc.BROTLI_MODE_TEXT : zc.BROTLI_MODE_GENERIC,
      [zc.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
}

// The shell's injected scripts in injection (file-name) order, as policy hash sources.
export function scriptHashes(dir) {
  if (!dir || !existsSync(dir)) return [];
  return readdirSync(dir)
    .filter((n) => n.endsWith('.js'))
    .sort((a, b) => (Buffer.from(a).compare(Buffer.from(b))))
    .map((n) => `'sha256-${sha256(readFileSync(join(dir, n))).toString('base64')}'`);
}

// Path hash of the static maps; context/static_map.cpp computes the same function.
const MASK = (1n << 64n) - 1n;
export function pathHash(text, seed) {
  let h = (0xcbf29ce484222325n ^ ((BigInt(seed) * 0x9e3779b97f4a7c15n) & MASK)) & MASK;
  for (const b of Buffer.from(text, 'utf8')) {
    h ^= BigInt(b);
    h = (h * 0x100000001b3n) & MASK;
  }
  h ^= h >> 29n;
  h = (h * 0xbf58476d1ce4e5b9n) & MASK;
  h ^= h >> 32n;
  return h;
}

// A seed and a slot table under which every key lands in a slot of its own.
export function perfectHash(keys) {
  let size = 1;
  while (size < keys.length * 4) size *= 2;
  const mask = BigInt(size - 1);
  for (let seed = 0; seed < 1_000_000; seed++) {
    const slots = new Array(size).fill(-1);
    let ok = true;
    for (let i = 0; i < keys.length && ok; i++) {
      const s = Number(pathHash(keys[i], seed) & mask);
      if (slots[s] !== -1) ok = false;
      else slots[s] = i;
    }
    if (ok) return { seed, slots };
  }
  throw new Error('no perfect hash found');
}

const cxxString = (s) => JSON.stringify(s); // paths and hashes are plain ASCII

function bytesArray(name, bytes) {
  const lines = [];
  for (let i = 0; i < bytes.length; i += 24) lines.push('  ' + [...bytes.subarray(i, i + 24)].join(',') + ',');
  return `alignas(8) const std::uint8_t ${name}[${bytes.length}] = {\n${lines.join('\n')}\n};\n`;
}

export function generateCxx(files, globalHashes) {
  const paths = [...files.keys()].sort();
  for (const p of paths) {
    if (!/^\/[\x21-\x7e]*$/.test(p) || p.includes('"') || p.includes('\\')) throw new Error(`unusable path ${p}`);
  }
  const pages = paths.filter((p) => p.endsWith('.html'));
  const fileMap = perfectHash(paths);
  const pageMap = perfectHash(pages);
  let out = '// Generated by scripts/gen-assets.mjs from the built pages; do not edit.\n';
  out += '#include "context/asset_table.h"\n\nnamespace context {\nnamespace {\n\n';
  let raw = 0;
  let packed = 0;
  paths.forEach((p, i) => {
    const c = compress(p, files.get(p));
    raw += files.get(p).length;
    packed += c.length;
    out += `// ${p}: ${files.get(p).length} bytes\n` + bytesArray(`kFile${i}`, c) + '\n';
  });
  out += 'constexpr AssetFile kFiles[] = {\n';
  paths.forEach((p, i) => {
    out += `    {${cxxString(p)}, std::span<const std::uint8_t>(kFile${i}), ${files.get(p).length}},\n`;
  });
  out += '};\n\n';
  out += `constexpr std::int16_t kFileSlots[] = {${fileMap.slots.join(', ')}};\n\n`;
  if (globalHashes.length) {
    out += `constexpr std::string_view kGlobalScriptHashes[] = {\n${globalHashes.map((h) => `    ${cxxString(h)},\n`).join('')}};\n\n`;
  }
  if (pages.length) {
    out += 'constexpr PageScriptHashes kPageScripts[] = {\n';
    for (const p of pages) out += `    {${cxxString(p)}, {}},\n`;
    out += '};\n\n';
    out += `constexpr std::int16_t kPageSlots[] = {${pageMap.slots.join(', ')}};\n\n`;
  }
  out += '}  // namespace\n\n';
  out += 'const AssetTable& embedded_asset_table() {\n';
  out += '  static constexpr AssetTable table{\n';
  out += `      {std::span<const AssetFile>(kFiles), std::span<const std::int16_t>(kFileSlots), ${fileMap.seed}u},\n`;
  out += globalHashes.length
    ? '      std::span<const std::string_view>(kGlobalScriptHashes),\n'
    : '      {},\n';
  out += pages.length
    ? `      {std::span<const PageScriptHashes>(kPageScripts), std::span<const std::int16_t>(kPageSlots), ${pageMap.seed}u},\n`
    : '      {},\n';
  out += '  };\n  return table;\n}\n\n}  // namespace context\n';
  return { source: out, raw, packed };
}

function parseArgs(argv) {
  const args = {};
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i];
    if (!['--out', '--scripts', '--dist'].includes(key) || i + 1 >= argv.length) {
      throw new Error(`usage: gen-assets.mjs --out <file.cpp> --scripts <dir> [--dist <dir>] (bad argument ${key})`);
    }
    args[key.slice(2)] = argv[i + 1];
  }
  if (!args.out) throw new Error('--out is required');
  return args;
}

function main() {
  const args = parseArgs(process.argv.slice(2));
  const { files, builtin } = loadPages(args.dist);
  const table = addLogoAlias(renameAssets(files));
  // With empty script hashes a gap in the generator is easy to miss, but while the shell's
  // scripts are being written some may be absent: say so and go on.
  const hashes = scriptHashes(args.scripts);
  if (hashes.length !== 9) console.warn(`gen-assets: ${hashes.length} shell scripts found in ${args.scripts} (expected 9)`);
  const { source, raw, packed } = generateCxx(table, hashes);
  mkdirSync(dirname(args.out), { recursive: true });
  const old = existsSync(args.out) ? readFileSync(args.out, 'utf8') : null;
  if (old !== source) writeFileSync(args.out, source);
  console.log(
    `gen-assets: ${table.size} files${builtin ? ' (built-in set: no built pages found)' : ''}, ` +
      `${raw} bytes, ${packed} compressed, ${hashes.length} script hashes`,
  );
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
  try {
    main();
  } catch (e) {
    console.error(`gen-assets: ${e.message}`);
    process.exit(1);
  }
}
