// Serves the view of a long simulated capture (vornak view --serve) and
// checks it in Chromium: zoom from the whole capture down to single
// samples, pan, search, a packet jumped to, bubbles once zoomed in, clicks
// that link the waveform and the transcript; and the server's refusals of
// requests without the token or with a foreign Host header. The page must
// ask nothing of any other address. Prints the zoom and pan steps' latency.
//   node served.test.js VORNAK OUTDIR
// Exits 77 (skipped) when no chromium is on PATH.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const http = require('node:http');
const net = require('node:net');
const { execFileSync, spawn } = require('node:child_process');

const { browserOrSkip, launch, assert, runChecks, runMain, rowsReachTheirEnd } = require('./support');

const [vornak, outDir] = process.argv.slice(2);
if (!vornak || !outDir) {
  console.error('usage: node served.test.js VORNAK OUTDIR');
  process.exit(2);
}
const browser = browserOrSkip();
// Ten seconds at 10 MHz: 10^8 samples, about a million words.
const SAMPLES = 100000000;

const checks = [];
function check(name, fn) { checks.push({ name, fn }); }
const view = (page, fn, arg) => page.evaluate(fn, arg);
const range = (page) => view(page, () => window.vornakView.visibleRange());
const span = (r) => r.end - r.start;

// After an action: drawn again, with the data of the range now in view.
async function settle(page, action) {
  const before = await view(page, () => window.vornakView.renderCount());
  await action();
  await page.waitForFunction((n) => window.vornakView.renderCount() > n && window.vornakView.settled(), before);
}

async function pointAt(page, share) {
  const box = await page.locator('#wave').boundingBox();
  const left = await view(page, () => window.vornakView.plotLeft());
  await page.mouse.move(box.x + left + (box.width - left) * share, box.y + 60);
}

// A plain request to the server, with the headers given.
function get(port, urlPath, headers, method) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path: urlPath, method: method || 'GET', headers },
      (res) => {
        let body = '';
        res.on('data', (d) => { body += d; });
        res.on('end', () => resolve({ status: res.statusCode, body }));
      });
    req.on('error', reject);
    req.end();
  });
}

let server = null; // { url, port, token }

// ---- the server's refusals ------------------------------------------------

check('a request without the token, or with another, is refused', async () => {
  const cases = [['/', 403], ['/api/summary', 403], ['/' + 'f'.repeat(32) + '/api/summary', 403],
    ['/' + server.token.slice(0, 31) + '/api/summary', 403], ['/' + server.token + 'x/api/summary', 403],
    ['/' + server.token + '/api/summary', 200]];
  for (const [p, want] of cases) {
    const r = await get(server.port, p, { Host: '127.0.0.1:' + server.port });
    assert(r.status === want, `${p.replace(server.token, 'TOKEN')} answered ${r.status}, not ${want}`);
    if (want !== 200) assert(!r.body.includes('"summary"'), 'a refusal carries data');
  }
});

check('a foreign Host header is refused, the token notwithstanding', async () => {
  const p = '/' + server.token + '/api/summary';
  const cases = [['127.0.0.1:' + server.port, 200], ['localhost:' + server.port, 200],
    ['attacker.example:' + server.port, 403], ['attacker.example', 403], ['127.0.0.1', 403],
    ['127.0.0.1:' + (server.port + 1), 403], ['localhost.attacker.example:' + server.port, 403]];
  for (const [host, want] of cases) {
    const r = await get(server.port, p, { Host: host });
    assert(r.status === want, `Host ${host} answered ${r.status}, not ${want}`);
  }
});

check('only the page and its data are served, and only to GET', async () => {
  const host = { Host: '127.0.0.1:' + server.port };
  for (const p of ['/etc/passwd', '/../../etc/passwd', '/api/none', '/report.js']) {
    const r = await get(server.port, '/' + server.token + p, host);
    assert(r.status === 404, `${p} answered ${r.status}`);
  }
  for (const method of ['POST', 'HEAD', 'OPTIONS']) {
    const r = await get(server.port, '/' + server.token + '/api/summary', host, method);
    assert(r.status === 405, `a ${method} was answered ${r.status}`);
  }
});

check('the server listens on the loopback address only', async () => {
  const outside = Object.values(os.networkInterfaces()).flat().find((a) => a.family === 'IPv4' && !a.internal);
  if (!outside) return; // no other address to try
  const reached = await new Promise((resolve) => {
    const s = net.connect({ host: outside.address, port: server.port }, () => { s.destroy(); resolve(true); });
    s.on('error', () => resolve(false));
  });
  assert(!reached, `port ${server.port} answers on ${outside.address}`);
});

// ---- the page -------------------------------------------------------------

check('the whole capture opens, the lanes as pixel columns', async (page) => {
  const r = await range(page);
  assert(r.start === 0 && r.end >= SAMPLES, 'the view is not the whole capture: ' + JSON.stringify(r));
  const modes = await view(page, () => window.vornakView.laneModes());
  assert(modes.join() === 'columns,columns,columns,columns', 'lanes: ' + modes);
  const bubbles = await view(page, () => window.vornakView.bubbles());
  assert(Object.values(bubbles).every((n) => n === 0), 'bubbles over the whole capture: ' + JSON.stringify(bubbles));
});

check('zoom from the whole capture to single samples, bubbles once zoomed in', async (page) => {
  await pointAt(page, 0.73);
  let sawBubbles = false;
  for (let i = 0; i < 40 && span(await range(page)) > 16; i++) {
    await settle(page, () => page.keyboard.press('+'));
    const b = await view(page, () => window.vornakView.bubbles());
    if ((b.MOSI || 0) > 0 && (b.MISO || 0) > 0) sawBubbles = true;
  }
  const r = await range(page);
  assert(span(r) <= 16, 'could not zoom to single samples: ' + span(r));
  assert(sawBubbles, 'no bubbles were drawn on the way in');
  const modes = await view(page, () => window.vornakView.laneModes());
  assert(modes.every((m) => m === 'edges'), 'zoomed in, the lanes are ' + modes);
  // Exact times far from zero: every tick its own label.
  const ticks = await view(page, () => window.vornakView.ticks());
  assert(ticks.length >= 3 && new Set(ticks).size === ticks.length, 'axis labels: ' + ticks.join(' | '));
  assert(r.startSeconds > 7 && ticks.every((t) => /^7\.\d{7,} s$/.test(t)), 'axis labels: ' + ticks.join(' | '));
  for (let i = 0; i < 12; i++) await settle(page, () => page.keyboard.press('-'));
  assert(span(await range(page)) > 16 * 1000, 'zooming out again');
});

check('dragging pans the served view', async (page) => {
  const box = await page.locator('#wave').boundingBox();
  const left = await view(page, () => window.vornakView.plotLeft());
  for (let step = 0; step < 3; step++) {
    const before = await range(page);
    await page.mouse.move(box.x + 700, box.y + 100);
    await page.mouse.down();
    await settle(page, () => page.mouse.move(box.x + 900, box.y + 100, { steps: 4 }));
    await page.mouse.up();
    const after = await range(page);
    const moved = ((before.start - after.start) / span(before)) * (box.width - left);
    assert(Math.abs(moved - 200) < 2, `a drag of 200 px moved the view by ${moved.toFixed(1)} px`);
  }
});

check('the server searches the transcript', async (page) => {
  const total = (await view(page, () => window.vornakView.transcript())).lines;
  for (const text of ['ISO Control', 'fifo']) {
    await page.fill('#search', text);
    await page.waitForFunction((q) => window.vornakView.transcript().query === q &&
      window.vornakView.transcript().rendered.length > 0, text.toLowerCase());
    const state = await view(page, () => window.vornakView.transcript());
    assert(state.shown >= 1 && state.shown < total, `"${text}" keeps ${state.shown} of ${total}`);
    // Whole transactions only: the last one drawn may be cut at the bottom.
    const groups = {};
    for (const row of state.rendered) groups[row.tx] = (groups[row.tx] || '') + row.text.toLowerCase();
    const last = state.rendered[state.rendered.length - 1].tx;
    for (const tx of Object.keys(groups)) {
      if (Number(tx) !== last) assert(groups[tx].includes(text.toLowerCase()), `row ${tx} lacks "${text}"`);
    }
  }
  await page.fill('#search', '');
  await page.waitForFunction(() => window.vornakView.transcript().query === '');
  assert((await view(page, () => window.vornakView.transcript())).shown === total, 'clearing the search');
});

check('long transcript and RF rows scroll to their end and show their whole text', async (page) => {
  await page.waitForFunction(() => document.querySelectorAll('#rf-rows .row').length > 0);
  await rowsReachTheirEnd(page, 'rows');
  await rowsReachTheirEnd(page, 'rf-rows');
});

check('jumping to a packet centres its frames and selects its row', async (page) => {
  const packet = 54321;
  const want = JSON.parse((await get(server.port, `/${server.token}/api/packet?packet=${packet}`,
    { Host: '127.0.0.1:' + server.port })).body);
  await page.fill('#goto', String(packet));
  await settle(page, () => page.press('#goto', 'Enter'));
  try {
    await page.waitForFunction((row) => window.vornakView.transcript().rendered.some((r) => r.selected && r.tx === row),
      want.row, { timeout: 10000 });
  } catch (e) {
    const t = await view(page, () => window.vornakView.transcript());
    throw new Error(`row ${want.row} is not shown selected: selected ${t.selected}, rows drawn ` +
      t.rendered.map((x) => x.tx).join(','));
  }
  const sel = await view(page, () => window.vornakView.selection());
  assert(sel.firstFrame === want.firstFrame, `selected frame ${sel.firstFrame}, the packet starts at ${want.firstFrame}`);
  const r = await range(page);
  assert(r.start <= want.start && r.end >= want.end, 'the packet is not in view');
  const row = (await view(page, () => window.vornakView.transcript())).rendered.find((x) => x.selected);
  const hex = packet.toString(16).toUpperCase().padStart(4, '0');
  assert(row.text.startsWith('[' + hex + ']'), `the selected row is "${row.text.slice(0, 40)}", not packet ${hex}`);
  // A time too: the view's middle goes there.
  await page.fill('#goto', '2.5ms');
  await settle(page, () => page.press('#goto', 'Enter'));
  const t = await range(page);
  assert(Math.abs((t.start + t.end) / 2 - 25000) < 1e-6, 'the view is not centred on 2.5 ms: ' + JSON.stringify(t));
});

check('a row click centres its frames, a click on its bubbles selects it again', async (page) => {
  // A row near the packet selected above.
  const state = await view(page, () => window.vornakView.transcript());
  const target = state.rendered.find((r) => !r.selected);
  await settle(page, () => page.locator(`.rows .row[data-tx="${target.tx}"]`).first().click());
  await page.waitForFunction((tx) => window.vornakView.transcript().selected === tx, target.tx);
  const sel = await view(page, () => window.vornakView.selection());
  const r = await range(page);
  assert(sel.transaction === target.tx && r.start <= sel.start && r.end >= sel.end, 'the row did not centre its frames');
  // Now back from the waveform: click the middle of the selection.
  const box = await page.locator('#wave').boundingBox();
  const x = await view(page, (s) => (window.vornakView.xOfSample(s.start) + window.vornakView.xOfSample(s.end)) / 2, sel);
  await view(page, () => { document.getElementById('rows').scrollTop = 0; });
  await page.mouse.click(box.x + x, box.y + 40);
  await page.waitForFunction((tx) => window.vornakView.transcript().rendered.some((row) => row.selected && row.tx === tx),
    target.tx);
});

// ---- run ------------------------------------------------------------------

function startServer(capture) {
  return new Promise((resolve, reject) => {
    const child = spawn(vornak, ['view', capture, '--serve'], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\/([0-9a-f]{32})\//.exec(out);
      if (m) resolve({ child, url: m[0], port: Number(m[1]), token: m[2] });
    });
    child.on('exit', (code) => reject(new Error('vornak view --serve ended with status ' + code + ': ' + out)));
  });
}

function median(values) {
  const v = values.slice().sort((a, b) => a - b);
  return v.length ? v[Math.floor(v.length / 2)] : NaN;
}

async function main() {
  fs.mkdirSync(outDir, { recursive: true });
  const capture = path.resolve(outDir, 'long.sr');
  if (!fs.existsSync(capture)) {
    execFileSync(vornak, ['simulate', '-o', capture, '--samples', String(SAMPLES)], { stdio: 'inherit' });
  }
  const opened = Date.now();
  server = await startServer(capture);
  console.log(`served after ${Date.now() - opened} ms (decode and gathering)`);
  const { page, close, problems, requests } = await launch(browser);
  let failed = 0;
  try {
    const loaded = Date.now();
    await page.goto(server.url);
    await page.waitForFunction(() => window.vornakView && window.vornakView.renderCount() > 0 &&
      window.vornakView.settled());
    console.log(`waveform shown ${Date.now() - loaded} ms after the page was asked for`);
    await page.waitForFunction(() => window.vornakView.ready() && window.vornakView.transcript().rendered.length > 0,
      null, { timeout: 120000 });
    console.log(`transcript shown ${Date.now() - loaded} ms after`);
    failed += await runChecks(checks, page);
    const foreign = requests.filter((u) => !u.startsWith(server.url));
    if (foreign.length) { failed++; console.log('not ok - the page fetched ' + foreign.join(', ')); }
    else console.log(`ok - all ${requests.length} requests went to the server, token included`);
    if (problems.length) { failed++; console.log('not ok - ' + problems.join('; ')); }
    const steps = await view(page, () => window.vornakView.latencies());
    console.log(`zoom and pan steps: ${steps.length}, latency median ${median(steps).toFixed(1)} ms, ` +
      `max ${Math.max(...steps).toFixed(1)} ms (asked to drawn, in the page)`);
    const shot = path.join(outDir, 'served.png');
    await page.screenshot({ path: shot });
    console.log('screenshot: ' + shot);
  } finally {
    await close();
    server.child.kill('SIGINT');
  }
  const status = await new Promise((resolve) => server.child.on('exit', (code) => resolve(code)));
  if (status !== 0) { failed++; console.log('not ok - Ctrl-C ended the server with status ' + status); }
  else console.log('ok - Ctrl-C stops the server, status 0');
  console.log(failed ? `${failed} checks failed` : `all ${checks.length + 2} checks passed`);
  process.exit(failed ? 1 : 0);
}

runMain(main, () => { if (server) server.child.kill('SIGINT'); });
