// What the browser tests share: finding Debian's chromium, skipping without
// it, a headless browser of a scratch profile, and checks run in order.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const SKIP = 77;

function findChromium() {
  if (process.env.VORNAK_CHROMIUM) return process.env.VORNAK_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch (e) { /* not here */ }
    }
  }
  return null;
}

// Chromium and playwright-core, or the test skips saying why.
function browserOrSkip() {
  const chromiumPath = findChromium();
  if (!chromiumPath) {
    console.log('SKIPPED: no chromium on PATH (install the Debian package chromium, or set VORNAK_CHROMIUM)');
    process.exit(SKIP);
  }
  try {
    const { chromium } = require('playwright-core');
    return { chromium, chromiumPath };
  } catch (e) {
    console.log('SKIPPED: playwright-core is not installed: run "npm ci" in tests/browser (./run test does)');
    process.exit(SKIP);
  }
  return null;
}

// A headless chromium on a profile of its own; close() removes the profile.
async function launch({ chromium, chromiumPath }) {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'vornak-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumPath,
    headless: true,
    viewport: { width: 1400, height: 900 },
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  const page = context.pages()[0] || (await context.newPage());
  // What went wrong on the page, and every address it asked for.
  const problems = [];
  const requests = [];
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('request', (r) => requests.push(r.url()));
  return {
    context,
    page,
    problems,
    requests,
    close: async () => {
      await context.close();
      fs.rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

function assert(condition, message) { if (!condition) throw new Error(message); }

// Runs each check, printing ok / not ok; returns the number that failed.
async function runChecks(checks, page) {
  let failed = 0;
  for (const c of checks) {
    try {
      await c.fn(page);
      console.log('ok - ' + c.name);
    } catch (e) {
      failed++;
      console.log('not ok - ' + c.name + ': ' + e.message);
    }
  }
  return failed;
}

// Runs a test's main; a throw fails it.
function runMain(main, cleanUp) {
  main().catch((e) => {
    console.error(e);
    if (cleanUp) cleanUp();
    process.exit(1);
  });
}

// A list of rows whose texts are longer than it is wide: every row drawn
// carries its whole text as its tooltip, and scrolled fully right the list
// shows the end of its widest row.
async function rowsReachTheirEnd(page, id) {
  const r = await page.evaluate((listId) => {
    const list = document.getElementById(listId);
    const rows = [...list.querySelectorAll('.row')];
    if (!rows.length) return { rows: 0 };
    const untitled = rows.filter((row) => row.title !== row.textContent).length;
    const widest = rows.reduce((a, row) => (row.textContent.length > a.textContent.length ? row : a), rows[0]);
    list.scrollLeft = list.scrollWidth;
    const text = document.createRange();
    text.selectNodeContents(widest);
    const end = text.getBoundingClientRect().right;
    const right = list.getBoundingClientRect().left + list.clientLeft + list.clientWidth;
    list.scrollLeft = 0;
    return { rows: rows.length, untitled, end, right, widest: widest.textContent };
  }, id);
  assert(r.rows > 0, `#${id} has no rows`);
  assert(r.untitled === 0, `${r.untitled} of ${r.rows} rows of #${id} lack their text as a tooltip`);
  assert(r.end <= r.right + 1, `#${id} cannot be scrolled to the end of "${r.widest}" (${r.end} > ${r.right})`);
}

module.exports = { SKIP, browserOrSkip, launch, assert, runChecks, runMain, rowsReachTheirEnd };
