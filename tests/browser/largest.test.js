// The file report at the largest size a page can read opens in Chromium;
// one byte more is refused by the writer, and nothing is written. The
// pages come from the writer itself (largest_report pads a bundled
// example's data to the size asked for).
//   node largest.test.js LARGEST_REPORT PLUGIN CAPTURE OUTDIR
// Exits 77 (skipped) when no chromium is on PATH.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const { browserOrSkip, launch, assert, runChecks, runMain } = require('./support');

const [tool, plugin, capture, outDir] = process.argv.slice(2);
if (!tool || !plugin || !capture || !outDir) {
  console.error('usage: node largest.test.js LARGEST_REPORT PLUGIN CAPTURE OUTDIR');
  process.exit(2);
}
const browser = browserOrSkip();
// V8's longest string, which the writer's limit follows.
const LIMIT = 2 ** 29 - 24;

function write(bytes, file) {
  fs.rmSync(file, { force: true });
  return spawnSync(tool, [plugin, capture, String(bytes), file], { encoding: 'utf8' });
}

let pageProblems = [];

const checks = [
  { name: 'the report at the largest accepted size opens', fn: async (page) => {
    const file = path.resolve(outDir, 'largest.html');
    const made = write(LIMIT, file);
    assert(made.status === 0, 'the writer refused the largest size: ' + made.stderr);
    assert(made.stdout.includes(`: ${LIMIT} bytes of data`), 'not the size asked for: ' + made.stdout);
    await page.goto('file://' + file);
    await page.waitForFunction(() => (window.vornakView && window.vornakView.renderCount() > 0) ||
      document.querySelector('.failure'), null, { timeout: 120000 });
    const failure = await page.evaluate(() => { const f = document.querySelector('.failure'); return f && f.textContent; });
    assert(!failure && pageProblems.length === 0, 'the page did not open: ' + (failure || pageProblems.join('; ')));
    assert(await page.evaluate(() => window.vornakView.frameCount()) > 0, 'the page shows no frames');
    fs.rmSync(file, { force: true });
  } },
  { name: 'one byte more is refused, with the ways that work', fn: async () => {
    const file = path.resolve(outDir, 'past.html');
    const made = write(LIMIT + 1, file);
    assert(made.status === 2, 'status ' + made.status + ': ' + made.stderr);
    assert(/--serve/.test(made.stderr) && /--from\/--to/.test(made.stderr), 'the message: ' + made.stderr);
    assert(!fs.existsSync(file), 'a report was written');
  } },
];

async function main() {
  fs.mkdirSync(outDir, { recursive: true });
  const { page, close, problems } = await launch(browser);
  pageProblems = problems;
  let failed = 0;
  try {
    failed = await runChecks(checks, page);
  } finally {
    await close();
  }
  console.log(failed ? `${failed} of ${checks.length} checks failed` : `all ${checks.length} checks passed`);
  process.exit(failed ? 1 : 0);
}

runMain(main);
