// Reads the source maps that "quv --map" writes with a real consumer, the
// npm package "source-map", and maps every line of both output files back
// to the game: each must land on the source line and column that the
// golden NAME.origins beside this script gives, and a line that came from
// no source line on none.
//
//   node map_consumer.js QUV EXAMPLES_DIR E2E_DIR
// (with NODE_PATH naming the node_modules folder that holds source-map)
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { SourceMapConsumer } = require('source-map');

const [quv, examples, e2e] = process.argv.slice(2);
const fixtures = [path.join(examples, 'schatz.adv'), path.join(e2e, 'warnings', 'fehler.adv'),
                  path.join(e2e, 'texts.adv')];

// NAME.origins: "FILE:LINE SOURCE_LINE:COLUMN" or "FILE:LINE -", by file.
function readOrigins(file) {
  const byFile = {};
  for (const row of fs.readFileSync(file, 'latin1').split('\n')) {
    if (row === '') continue;
    const m = /^(.+):(\d+) (?:(\d+):(\d+)|-)$/.exec(row);
    if (!m) throw new Error(`${file}: bad row ${row}`);
    (byFile[m[1]] ??= []).push(m[3] === undefined ? null : { line: +m[3], column: +m[4] });
  }
  return byFile;
}

function outputLines(file) {
  const lines = fs.readFileSync(file, 'latin1').split('\r\n');
  if (lines[lines.length - 1] === '') lines.pop();
  return lines.length;
}

async function check(game) {
  const name = path.basename(game, '.adv');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quv-map-'));
  try {
    fs.copyFileSync(game, path.join(dir, name + '.adv'));
    execFileSync(quv, ['--map', name], { cwd: dir, env: { ...process.env, LC_ALL: 'C' }, stdio: 'pipe' });
    const golden = readOrigins(path.join(__dirname, name + '.origins'));
    let failures = 0;
    for (const out of [name + '.kmr', 'proto.kmi']) {
      const raw = JSON.parse(fs.readFileSync(path.join(dir, out + '.map'), 'utf8'));
      if (raw.version !== 3 || raw.file !== out || raw.sources.length !== 1 || raw.sources[0] !== name + '.adv')
        throw new Error(`${out}.map: head ${JSON.stringify({ ...raw, mappings: undefined })}`);
      const expected = golden[out] ?? [];
      const lines = outputLines(path.join(dir, out));
      if (lines !== expected.length) throw new Error(`${out}: ${lines} lines, the golden has ${expected.length}`);
      const consumer = await new SourceMapConsumer(raw);
      try {
        expected.forEach((want, k) => {
          const got = consumer.originalPositionFor({ line: k + 1, column: 0 });
          const ok = want === null ? got.source === null
                                   : got.source === name + '.adv' && got.line === want.line && got.column === want.column - 1;
          if (!ok) {
            ++failures;
            console.error(`${out}:${k + 1}: expected ${JSON.stringify(want)}, the map gives ${JSON.stringify(got)}`);
          }
        });
      } finally {
        consumer.destroy();
      }
      console.log(`${name}: ${out}: ${expected.length} lines mapped`);
    }
    return failures;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

(async () => {
  let failures = 0;
  for (const game of fixtures) failures += await check(game);
  if (failures > 0) {
    console.error(`${failures} lines mapped wrongly`);
    process.exit(1);
  }
})().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
