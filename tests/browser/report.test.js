// Opens the report of a bundled example in Chromium and checks it on the
// page itself: lanes drawn, bubbles and error frames, transcript clicks,
// search, zoom and pan, and the RF lane with its links to the transcript.
//   node report.test.js VORNAK CAPTURE OUTDIR
// Exits 77 (skipped) when no chromium is on PATH.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const { browserOrSkip, launch, assert, runChecks, runMain, rowsReachTheirEnd } = require('./support');

const [vornak, capture, outDir] = process.argv.slice(2);
if (!vornak || !capture || !outDir) {
  console.error('usage: node report.test.js VORNAK CAPTURE OUTDIR');
  process.exit(2);
}
const browser = browserOrSkip();

const checks = [];
function check(name, fn) { checks.push({ name, fn }); }

// ---- helpers on the page ------------------------------------------------

const view = (page, fn, arg) => page.evaluate(fn, arg);
const renders = (page) => view(page, () => window.vornakView.renderCount());
async function afterRender(page, action) {
  const before = await renders(page);
  await action();
  await page.waitForFunction((n) => window.vornakView.renderCount() > n, before);
}
const range = (page) => view(page, () => window.vornakView.visibleRange());
const span = (r) => r.end - r.start;

// Pixels in a canvas box (CSS pixels) that are neither background nor grid.
function inkIn(page, box) {
  return view(page, (b) => {
    const canvas = document.getElementById('wave');
    const ratio = canvas.width / canvas.clientWidth;
    const img = canvas.getContext('2d').getImageData(Math.round(b.x * ratio), Math.round(b.y * ratio),
      Math.max(1, Math.round(b.w * ratio)), Math.max(1, Math.round(b.h * ratio)));
    let ink = 0;
    for (let i = 0; i < img.data.length; i += 4) {
      if (img.data[i] + img.data[i + 1] + img.data[i + 2] < 600) ink++;
    }
    return ink;
  }, box);
}

// The colour in the middle of a frame's bubble on a lane.
function bubbleColour(page, frame, line) {
  return view(page, ({ f, l }) => {
    const v = window.vornakView;
    const lane = v.lanes().find((x) => x.line === l);
    const fr = v.frame(f);
    // A quarter in from the left edge, clear of the centred text.
    const x = v.xOfSample(fr.start) + (v.xOfSample(fr.end + 1) - v.xOfSample(fr.start)) / 4;
    const y = lane.bandTop + lane.bandHeight / 2;
    const canvas = document.getElementById('wave');
    const ratio = canvas.width / canvas.clientWidth;
    const d = canvas.getContext('2d').getImageData(Math.round(x * ratio), Math.round(y * ratio), 1, 1).data;
    return { r: d[0], g: d[1], b: d[2] };
  }, { f: frame, l: line });
}

async function frameWidth(page, frame) {
  return view(page, (f) => {
    const v = window.vornakView;
    const fr = v.frame(f);
    return v.xOfSample(fr.end + 1) - v.xOfSample(fr.start);
  }, frame);
}

// Puts the pointer over the middle of a frame, on the MOSI lane.
async function pointAtFrame(page, frame) {
  const p = await view(page, (f) => {
    const v = window.vornakView;
    const fr = v.frame(f);
    const lane = v.lanes().find((x) => x.line === 'MOSI');
    return { x: (v.xOfSample(fr.start) + v.xOfSample(fr.end + 1)) / 2, y: lane.bandTop + 8 };
  }, frame);
  const box = await page.locator('#wave').boundingBox();
  await page.mouse.move(box.x + p.x, box.y + p.y);
  return p;
}

async function clickRow(page, text) {
  const row = page.locator('.rows .row.tx', { hasText: text }).first();
  await afterRender(page, () => row.click());
}

// An RF frame's box on the RF lane, in canvas pixels.
function rfBox(page, frame) {
  return view(page, (f) => {
    const v = window.vornakView;
    const fr = v.rfFrames()[f];
    const lane = v.rfLane();
    return { x0: v.xOfSample(fr.start), x1: v.xOfSample(fr.end + 1), top: lane.top, height: lane.height };
  }, frame);
}

// The colour a quarter in from the left of an RF frame's box, clear of its text.
async function rfColour(page, frame) {
  const b = await rfBox(page, frame);
  return view(page, (p) => {
    const canvas = document.getElementById('wave');
    const ratio = canvas.width / canvas.clientWidth;
    const d = canvas.getContext('2d').getImageData(Math.round(p.x * ratio), Math.round(p.y * ratio), 1, 1).data;
    return { r: d[0], g: d[1], b: d[2] };
  }, { x: b.x0 + (b.x1 - b.x0) / 4, y: b.top + b.height / 2 });
}

async function pickRfInList(page, frame) {
  await afterRender(page, () => page.locator('#rf-rows .row').nth(frame).click());
}

// Only rows in view exist: back to the first ones before clicking them.
function scrollTranscriptToTop(page) {
  return view(page, () => new Promise((done) => {
    document.getElementById('rows').scrollTop = 0;
    requestAnimationFrame(() => requestAnimationFrame(done));
  }));
}

async function search(page, text) {
  await page.fill('#search', text);
  await page.waitForFunction((q) => window.vornakView.transcript().query === q, text.trim().toLowerCase());
}

// ---- the checks ---------------------------------------------------------

check('every lane is drawn', async (page) => {
  const lanes = await view(page, () => window.vornakView.lanes());
  assert(lanes.map((l) => l.line).join() === 'MOSI,MISO,CLOCK,ENABLE', 'lanes: ' + lanes.map((l) => l.line));
  const left = await view(page, () => window.vornakView.plotLeft());
  const width = (await page.locator('#wave').boundingBox()).width;
  for (const lane of lanes) {
    const ink = await inkIn(page, { x: left, y: lane.traceTop, w: width - left, h: lane.traceHeight });
    assert(ink > 300, `${lane.line} lane looks blank (${ink} pixels drawn)`);
  }
});

check('a transcript row moves the view to its frames and highlights them', async (page) => {
  const full = await range(page);
  await clickRow(page, 'Write( 0x01 /*ISO Control*/, [88] )');
  const sel = await view(page, () => window.vornakView.selection());
  assert(sel && sel.frameCount === 2, 'selection: ' + JSON.stringify(sel));
  const first = await view(page, (f) => window.vornakView.frame(f), sel.firstFrame);
  assert(first.bubbles.MOSI[1] === 'Write( 0x01 /*ISO Control*/ )', 'selected frame: ' + first.bubbles.MOSI);
  const last = await view(page, (f) => window.vornakView.frame(f), sel.firstFrame + 1);
  const r = await range(page);
  assert(r.start <= first.start && r.end >= last.end, 'the frames are not in view');
  assert(Math.abs((r.start + r.end) / 2 - (first.start + last.end + 1) / 2) < 1, 'the view is not centred on them');
  assert(span(r) < span(full) / 10, 'the view did not zoom in');
  const state = await view(page, () => window.vornakView.transcript());
  assert(state.rendered.some((row) => row.selected && row.text.includes('[88]')), 'the row is not highlighted');
});

check('a bubble shows the longest text that fits its frame', async (page) => {
  const frame = (await view(page, () => window.vornakView.selection())).firstFrame;
  const strings = (await view(page, (f) => window.vornakView.frame(f), frame)).bubbles.MOSI;
  assert(strings.join('|') === '0x01|Write( 0x01 /*ISO Control*/ )', 'bubble strings: ' + strings);
  for (let i = 0; i < 6 && (await frameWidth(page, frame)) < 400; i++) {
    await pointAtFrame(page, frame);
    await afterRender(page, () => page.keyboard.press('+'));
  }
  let text = await view(page, (f) => window.vornakView.bubbleText(f, 'MOSI'), frame);
  assert(text === strings[1], `wide frame shows "${text}"`);
  const miso = await view(page, (f) => window.vornakView.bubbleText(f, 'MISO'), frame);
  assert(miso === '0x00-Ignored', `its MISO bubble shows "${miso}"`);
  for (let i = 0; i < 8 && (await frameWidth(page, frame)) > 80; i++) {
    await pointAtFrame(page, frame);
    await afterRender(page, () => page.keyboard.press('-'));
  }
  text = await view(page, (f) => window.vornakView.bubbleText(f, 'MOSI'), frame);
  assert(text === '0x01', `narrow frame shows "${text}"`);
  const colour = await bubbleColour(page, frame, 'MOSI');
  assert(colour.b > colour.r, 'a word frame is drawn in the error colour: ' + JSON.stringify(colour));
});

check('an error frame is drawn as an error with its error text', async (page) => {
  const error = await view(page, () => {
    for (let i = 0; i < window.vornakView.frameCount(); i++) {
      if (window.vornakView.frame(i).flags & 0x80) return i;
    }
    return -1;
  });
  assert(error >= 0, 'the example has no error frame');
  await clickRow(page, 'Error:');
  const sel = await view(page, () => window.vornakView.selection());
  assert(sel.firstFrame === error && sel.frameCount === 1, 'error row selects ' + JSON.stringify(sel));
  assert(await view(page, (f) => window.vornakView.errorDrawn(f), error), 'the error frame is not drawn as one');
  const texts = ['Error', 'Settings mismatch', 'The initial (idle) state of the CLK line does not match the settings.'];
  for (const line of ['MOSI', 'MISO']) {
    const text = await view(page, ({ f, l }) => window.vornakView.bubbleText(f, l), { f: error, l: line });
    assert(texts.includes(text), `${line} error bubble shows "${text}"`);
  }
  const colour = await bubbleColour(page, error, 'MOSI');
  assert(colour.r > colour.b + 25, 'the error frame is not red: ' + JSON.stringify(colour));
});

check('search keeps the transactions whose lines hold the text', async (page) => {
  const total = (await view(page, () => window.vornakView.transcript())).lines;
  for (const text of ['ISO Control', '8F', 'fifo']) {
    await search(page, text);
    const state = await view(page, () => window.vornakView.transcript());
    assert(state.shown >= 1 && state.shown < total, `"${text}" keeps ${state.shown} of ${total}`);
    const groups = {};
    for (const row of state.rendered) groups[row.tx] = (groups[row.tx] || '') + row.text.toLowerCase();
    for (const tx of Object.keys(groups)) {
      assert(groups[tx].includes(text.toLowerCase()), `transaction ${tx} does not hold "${text}"`);
    }
  }
  await search(page, '');
  assert((await view(page, () => window.vornakView.transcript())).shown === total, 'clearing the search');
});

check('zoom by key and wheel around the pointer, fit shows all', async (page) => {
  await afterRender(page, () => page.click('#fit'));
  const full = await range(page);
  const box = await page.locator('#wave').boundingBox();
  const left = await view(page, () => window.vornakView.plotLeft());
  const x = Math.round(left + (box.width - left) * 0.3) + (Math.round(box.x) - box.x);
  await page.mouse.move(box.x + x, box.y + 60);
  const at = (r) => r.start + ((x - left) * span(r)) / (box.width - left);
  await afterRender(page, () => page.keyboard.press('+'));
  const zoomed = await range(page);
  assert(Math.abs(span(zoomed) - span(full) / 2) < 1e-6 * span(full), '+ did not halve the span');
  assert(Math.abs(at(zoomed) - at(full)) < 1, 'the sample under the pointer moved');
  await afterRender(page, () => page.keyboard.press('-'));
  assert(Math.abs(span(await range(page)) - span(full)) < 1e-6 * span(full), '- did not double the span');
  await afterRender(page, () => page.mouse.wheel(0, -400));
  const wheeledIn = await range(page);
  assert(span(wheeledIn) < span(full) * 0.8, 'wheel up did not zoom in');
  assert(Math.abs(at(wheeledIn) - at(full)) < 1, 'the wheel moved the sample under the pointer');
  await afterRender(page, () => page.mouse.wheel(0, 400));
  assert(span(await range(page)) > span(wheeledIn) * 1.5, 'wheel down did not zoom out');
  await afterRender(page, () => page.click('#fit'));
  const fitted = await range(page);
  assert(fitted.start === full.start && fitted.end === full.end, 'fit did not show the whole capture');
});

check('dragging pans the view', async (page) => {
  const box = await page.locator('#wave').boundingBox();
  await page.mouse.move(box.x + 600, box.y + 100);
  await afterRender(page, () => page.keyboard.press('+'));
  await afterRender(page, () => page.keyboard.press('+'));
  const before = await range(page);
  const selected = await view(page, () => window.vornakView.selection());
  await page.mouse.down();
  await page.mouse.move(box.x + 800, box.y + 100, { steps: 5 });
  await page.mouse.up();
  const after = await range(page);
  const moved = ((before.start - after.start) / span(before)) * (box.width - (await view(page, () => window.vornakView.plotLeft())));
  assert(Math.abs(moved - 200) < 2, `a drag of 200 px moved the view by ${moved.toFixed(1)} px`);
  assert(JSON.stringify(await view(page, () => window.vornakView.selection())) === JSON.stringify(selected),
    'a drag selected a frame');
});

check('sampling arrows only when zoomed in, error squares always', async (page) => {
  await afterRender(page, () => page.click('#fit'));
  let markers = await view(page, () => window.vornakView.markersDrawn());
  assert(markers.arrows === 0 && markers.errors >= 1, 'fitted: ' + JSON.stringify(markers));
  await clickRow(page, 'Read( 0x01 /*ISO Control*/ )');
  markers = await view(page, () => window.vornakView.markersDrawn());
  assert(markers.arrows >= 16, 'zoomed in: ' + JSON.stringify(markers));
});

check('hovering a bubble shows all its text in a tooltip', async (page) => {
  await clickRow(page, 'Write( 0x01 /*ISO Control*/, [88] )');
  const frame = (await view(page, () => window.vornakView.selection())).firstFrame + 1;
  await pointAtFrame(page, frame);
  const tip = page.locator('#tooltip');
  await tip.waitFor({ state: 'visible' });
  const text = await tip.textContent();
  const strings = (await view(page, (f) => window.vornakView.frame(f), frame)).bubbles.MOSI;
  assert(strings[1].startsWith('ISO Control=0x88 => '), 'data byte bubble: ' + strings);
  assert(strings.every((s) => text.includes(s)), 'the tooltip lacks the bubble text: ' + text);
});

check('the RF lane draws the request and the answer apart', async (page) => {
  const frames = await view(page, () => window.vornakView.rfFrames());
  assert(frames.length === 2, 'RF frames: ' + JSON.stringify(frames));
  const [reqa, atqa] = frames;
  assert(!reqa.received && reqa.protocol === 'ISO14443A' && reqa.bytes === '26 (7 bits)' && reqa.summary === 'REQA',
    'the request: ' + JSON.stringify(reqa));
  assert(atqa.received && atqa.bytes === '44 00' && atqa.summary === 'ATQA 0x0044', 'the answer: ' + JSON.stringify(atqa));
  await afterRender(page, () => page.click('#fit'));
  const lane = await view(page, () => window.vornakView.rfLane());
  const lanes = await view(page, () => window.vornakView.lanes());
  const last = lanes[lanes.length - 1];
  assert(lane && lane.top >= last.traceTop + last.traceHeight, 'the RF lane is not under the bus: ' + JSON.stringify(lane));
  const left = await view(page, () => window.vornakView.plotLeft());
  const width = (await page.locator('#wave').boundingBox()).width;
  const ink = await inkIn(page, { x: left, y: lane.top, w: width - left, h: lane.height });
  assert(ink > 40, `the RF lane looks blank (${ink} pixels drawn)`);
  const colours = [];
  for (const f of [0, 1]) {
    await pickRfInList(page, f);
    const text = await view(page, (i) => window.vornakView.rfText(i), f);
    const want = (f ? '\u2190 ' : '\u2192 ') + frames[f].summary;
    assert(text === want, `RF frame ${f} shows "${text}", not "${want}"`);
    colours.push(await rfColour(page, f));
  }
  const [sent, received] = colours;
  assert(sent.g > sent.b && received.b > received.g, 'sent and received look alike: ' + JSON.stringify(colours));
  assert(sent.r < sent.g && received.r < received.b, 'an RF frame without errors looks red: ' + JSON.stringify(colours));
});

check('clicking an RF frame centres it and lights the rows that carried it', async (page) => {
  await afterRender(page, () => page.click('#fit'));
  const frame = (await view(page, () => window.vornakView.rfFrames()))[1];
  const b = await rfBox(page, 1);
  const box = await page.locator('#wave').boundingBox();
  await afterRender(page, () => page.mouse.click(box.x + (b.x0 + b.x1) / 2, box.y + b.top + b.height / 2));
  const r = await range(page);
  assert(Math.abs((r.start + r.end) / 2 - (frame.start + frame.end + 1) / 2) < 1, 'the view is not centred on it');
  assert(r.start <= frame.start && r.end > frame.end, 'the RF frame is not in view');
  assert((await view(page, () => window.vornakView.rfMarked())).join() === '1', 'the RF frame is not marked');
  assert((await view(page, () => window.vornakView.rfList())).marked.join() === '1', 'the list does not mark it');
  const state = await view(page, () => window.vornakView.transcript());
  assert(state.selected === -1 && state.linked.length === frame.transactions.length,
    'lit rows: ' + JSON.stringify(state.linked) + ' for transactions ' + frame.transactions);
  for (const text of ['ReadCont( 0x0C /*IRQ status*/ ) => [40 3E]', 'ReadCont( 0x1F /*FIFO I/O register*/ )']) {
    assert(state.rendered.some((row) => row.linked && row.text.includes(text)), `the row "${text}" is not lit`);
  }
  assert(!state.rendered.some((row) => row.linked && row.text.includes('Command( 0x10')), 'the request\'s rows are lit');
});

check('a transcript row lights the RF frames it carried', async (page) => {
  // Lighting the answer's rows scrolled the transcript down to them.
  await scrollTranscriptToTop(page);
  await clickRow(page, 'Command( 0x10 /*Transmission without CRC*/ )');
  assert((await view(page, () => window.vornakView.rfMarked())).join() === '0', 'the request is not marked');
  const list = await view(page, () => window.vornakView.rfList());
  assert(list.rendered.some((row) => row.marked && row.text.includes('REQA')), 'the list does not mark the request');
  assert((await view(page, () => window.vornakView.transcript())).linked.length === 0, 'rows are still lit');
  await clickRow(page, 'Command( 0x03 /*Software Initialization*/ )');
  assert((await view(page, () => window.vornakView.rfMarked())).length === 0, 'a row that carried none marks one');
});

check('hovering an RF frame shows its protocol, bytes and summary', async (page) => {
  await pickRfInList(page, 1);
  const b = await rfBox(page, 1);
  const box = await page.locator('#wave').boundingBox();
  await page.mouse.move(box.x + b.x0 + (b.x1 - b.x0) / 4, box.y + b.top + b.height / 2);
  const tip = page.locator('#tooltip');
  await tip.waitFor({ state: 'visible' });
  const text = await tip.textContent();
  for (const part of ['\u2190 ISO14443A', '44 00', 'ATQA 0x0044']) {
    assert(text.includes(part), `the tooltip lacks "${part}": ${text}`);
  }
  assert(!text.includes('error'), 'the tooltip shows an error: ' + text);
  await scrollTranscriptToTop(page);
});

check('long transcript and RF rows scroll to their end and show their whole text', async (page) => {
  await rowsReachTheirEnd(page, 'rows');
  await rowsReachTheirEnd(page, 'rf-rows');
});

check('the findings are listed, most severe first, and marked on their lane', async (page) => {
  const findings = await view(page, () => window.vornakView.findings());
  assert(findings.length >= 1 && findings[0].rule === 'guard-time' && findings[0].certainty === 'likely',
    'findings: ' + JSON.stringify(findings.map((f) => f.rule)));
  assert(findings.slice(1).every((f) => f.certainty === 'hint'), 'only hints after it: ' + JSON.stringify(findings));
  const list = await view(page, () => window.vornakView.findingList());
  assert(list.rendered.length === findings.length && list.rendered[0].text.startsWith('[minor, likely] guard-time'),
    'the list: ' + JSON.stringify(list.rendered));
  const verdict = await view(page, () => window.vornakView.verdict());
  assert(verdict.startsWith('verdict: 1 minor finding') && verdict.includes('(1 request, 1 answer)'),
    'the verdict: ' + verdict);
  assert((await page.locator('#verdict').textContent()) === verdict, 'the page does not show the verdict');
  await afterRender(page, () => page.click('#fit'));
  const lane = await view(page, () => window.vornakView.findingLane());
  const rf = await view(page, () => window.vornakView.rfLane());
  assert(lane && lane.top > rf.top, 'the findings lane is not under the RF lane: ' + JSON.stringify(lane));
  assert((await view(page, () => window.vornakView.findingsDrawn())).length === findings.length, 'not every finding is drawn');
  const left = await view(page, () => window.vornakView.plotLeft());
  const width = (await page.locator('#wave').boundingBox()).width;
  const ink = await inkIn(page, { x: left, y: lane.top, w: width - left, h: lane.height });
  assert(ink > 20, `the findings lane looks blank (${ink} pixels drawn)`);
});

check('clicking a finding shows its evidence and lights its rows and RF frames', async (page) => {
  await afterRender(page, () => page.click('#fit'));
  await afterRender(page, () => page.locator('#findings-rows .row').nth(0).click());
  const finding = (await view(page, () => window.vornakView.findings()))[0];
  const r = await range(page);
  assert(r.start <= finding.start && r.end > finding.end, 'the evidence is not in view: ' + JSON.stringify(r));
  assert((await view(page, () => window.vornakView.findingMarked())) === 0, 'the finding is not marked');
  assert((await view(page, () => window.vornakView.findingList())).marked === 0, 'the list does not mark it');
  assert((await view(page, () => window.vornakView.rfMarked())).join() === finding.frames.join(),
    'its RF frames are not lit: ' + JSON.stringify(finding.frames));
  const state = await view(page, () => window.vornakView.transcript());
  assert(state.linked.length >= finding.transactions.length, 'its rows are not lit: ' + JSON.stringify(state.linked));
  assert(state.rendered.some((row) => row.linked && row.text.includes('Command( 0x10 /*Transmission without CRC*/ )')),
    'the transmit of its REQA is not lit');
  await scrollTranscriptToTop(page);
});

// ---- run ----------------------------------------------------------------

async function main() {
  fs.mkdirSync(outDir, { recursive: true });
  const report = path.resolve(outDir, 'report.html');
  execFileSync(vornak, ['view', capture, '-o', report], { stdio: 'inherit' });
  const { page, close, problems, requests } = await launch(browser);
  let failed = 0;
  try {
    const url = 'file://' + report;
    await page.goto(url);
    await page.waitForFunction(() => window.vornakView && window.vornakView.renderCount() > 0);
    failed += await runChecks(checks, page);
    const foreign = requests.filter((u) => u !== url);
    if (foreign.length) { failed++; console.log('not ok - the page fetched ' + foreign.join(', ')); }
    if (problems.length) { failed++; console.log('not ok - ' + problems.join('; ')); }
    // A view worth a look: a register write, its data byte's text in the tooltip.
    await clickRow(page, 'Write( 0x01 /*ISO Control*/, [88] )');
    await pointAtFrame(page, (await view(page, () => window.vornakView.selection())).firstFrame + 1);
    const shot = path.join(outDir, 'report.png');
    await page.screenshot({ path: shot });
    console.log('screenshot: ' + shot);
  } finally {
    await close();
  }
  console.log(failed ? `${failed} of ${checks.length} checks failed` : `all ${checks.length} checks passed`);
  process.exit(failed ? 1 : 0);
}

runMain(main);
