// Unit tests of the report page's arithmetic, run by node.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const L = require(path.join(__dirname, '..', '..', '..', '..', 'host', 'session', 'view', 'report-logic.js'));

// The same vectors are checked against the C++ writer in PackedArrayTest.cpp.
const packedCases = [
  { name: 'empty', packed: { n: 0, d: '' }, values: [] },
  { name: 'one value', packed: { n: 1, d: 'Cg==' }, values: [5] },
  { name: 'a run', packed: { n: 4, d: 'CQY=' }, values: [6, 6, 6, 6] },
  { name: 'two-byte varint', packed: { n: 1, d: '2AQ=' }, values: [300] },
  { name: 'zero and a run between literals', packed: { n: 6, d: 'AAIHDAA=' }, values: [0, 1, 12, 12, 12, 0] },
  { name: 'beyond 32 bits', packed: { n: 1, d: 'gICAgICAgAE=' }, values: [2 ** 48] },
];

test('packed arrays decode to their values', () => {
  for (const c of packedCases) {
    assert.deepEqual(Array.from(L.unpack(c.packed)), c.values, c.name);
  }
});

test('packed deltas accumulate to sample numbers', () => {
  assert.deepEqual(Array.from(L.unpackDeltas({ n: 4, d: 'CQY=' })), [6, 12, 18, 24]);
});

test('packed arrays whose count disagrees are refused', () => {
  assert.throws(() => L.unpack({ n: 2, d: 'Cg==' }), /ends early/);
  assert.throws(() => L.unpack({ n: 3, d: 'CQY=' }), /overruns/);
  assert.throws(() => L.unpack({ n: 1, d: 'C!==' }), /bad character/);
});

test('tick steps are 1, 2 or 5 times a power of ten and keep the spacing', () => {
  const cases = [
    // span (s), width (px), min spacing (px), step
    [1e-3, 1000, 100, 1e-4],
    [1e-3, 1000, 120, 2e-4],
    [1e-3, 1000, 300, 5e-4],
    [7, 800, 90, 1],
    [3e-8, 900, 90, 5e-9],
  ];
  for (const [span, width, spacing, step] of cases) {
    const got = L.tickStep(span, width, spacing);
    assert.ok(Math.abs(got - step) < step * 1e-9, `span ${span}: ${got} != ${step}`);
    assert.ok((got * width) / span >= spacing * (1 - 1e-9));
  }
});

test('axis labels read in one unit with the digits the step needs', () => {
  const cases = [
    // start, end (s from the trigger), width, labels
    { start: 0, end: 4e-3, width: 400, labels: ['0 ms', '1 ms', '2 ms', '3 ms', '4 ms'] },
    { start: -2e-6, end: 2e-6, width: 400, labels: ['-2 us', '-1 us', '0 us', '1 us', '2 us'] },
    { start: 1.5e-3, end: 2.5e-3, width: 400, labels: ['1.5 ms', '2.0 ms', '2.5 ms'] },
    { start: 1.2345, end: 1.2346, width: 200, labels: ['1.23450 s', '1.23455 s', '1.23460 s'] },
    { start: 0, end: 2e-8, width: 200, labels: ['0 ns', '10 ns', '20 ns'] },
    { start: 0, end: 3e-9, width: 600, labels: ['0.0 ns', '0.5 ns', '1.0 ns', '1.5 ns', '2.0 ns', '2.5 ns', '3.0 ns'] },
  ];
  for (const c of cases) {
    const ticks = L.axisTicks(c.start, c.end, c.width, 90).map((t) => t.label);
    assert.deepEqual(ticks, c.labels, `${c.start}..${c.end}`);
  }
});

test('ticks sit where their time falls on the axis', () => {
  const ticks = L.axisTicks(-1e-3, 3e-3, 400, 90);
  for (const t of ticks) assert.ok(Math.abs(t.x - ((t.seconds + 1e-3) / 4e-3) * 400) < 1e-6);
  assert.deepEqual(L.axisTicks(1, 1, 400, 90), []);
});

test('level of detail switches where edges and frames get too narrow', () => {
  const cases = [
    // items in view, width, edges, bubbles, arrows
    [0, 1000, 'edges', 'bubbles', true],
    [83, 1000, 'edges', 'bubbles', true],
    [84, 1000, 'edges', 'bubbles', false],
    [333, 1000, 'edges', 'bubbles', false],
    [334, 1000, 'edges', 'density', false],
    [500, 1000, 'edges', 'density', false],
    [501, 1000, 'density', 'density', false],
  ];
  for (const [n, w, edges, frames, arrows] of cases) {
    assert.equal(L.edgeDetail(n, w), edges, `${n} edges`);
    assert.equal(L.frameDetail(n, w), frames, `${n} frames`);
    assert.equal(L.showArrows(n, w), arrows, `${n} markers`);
  }
});

test('the widest alternative that fits is drawn', () => {
  const cases = [
    [[20, 200], 300, 1],
    [[20, 200], 199, 0],
    [[20, 200], 19, -1],
    [[60, 30, 90], 70, 0],
    [[], 100, -1],
  ];
  for (const [widths, max, index] of cases) assert.equal(L.fitIndex(widths, max), index, `${widths} in ${max}`);
});

test('summary numbers', () => {
  assert.equal(L.formatRate(24000000), '24 MHz');
  assert.equal(L.formatRate(1000000000), '1 GHz');
  assert.equal(L.formatRate(12500), '12.5 kHz');
  assert.equal(L.formatRate(500), '500 Hz');
  assert.equal(L.formatDuration(0.0514), '51.4 ms');
  assert.equal(L.formatDuration(2.5), '2.5 s');
  assert.equal(L.formatDuration(4.2e-8), '42 ns');
});

test('zoom keeps the anchor sample under the pointer and respects the limits', () => {
  const limits = { minSpan: 8, maxSpan: 2000, lo: 0, hi: 1000 };
  const r = L.zoomAround({ start: 0, end: 1000 }, 0.5, 250, limits);
  assert.deepEqual(r, { start: 125, end: 625 });
  const tight = L.zoomAround({ start: 100, end: 110 }, 0.1, 105, limits);
  assert.equal(tight.end - tight.start, 8);
  const wide = L.zoomAround({ start: 0, end: 1000 }, 10, 500, limits);
  assert.equal(wide.end - wide.start, 2000);
  const past = L.clampRange(5000, 5100, limits);
  assert.deepEqual(past, { start: 950, end: 1050 });
});

test('centring on a transaction gives it the asked share of the view', () => {
  const limits = { minSpan: 8, maxSpan: 1e6, lo: 0, hi: 1e5 };
  const r = L.centreOn(4000, 4400, 0.4, limits);
  assert.equal((r.start + r.end) / 2, 4200);
  assert.equal(r.end - r.start, 1000);
});

test('RF frames in view and under the pointer, overlapping ones too', () => {
  // Frame 1 holds frame 2; frame 3 is one sample wide.
  const starts = [100, 300, 320, 900];
  const ends = [199, 700, 340, 900];
  const maxEnds = L.runningMax(ends);
  assert.deepEqual(Array.from(maxEnds), [199, 700, 700, 900]);
  // Frame 1 reaches past 500 though frame 2 ends before it.
  assert.deepEqual(L.framesInView(starts, maxEnds, 500, 800), { first: 1, last: 3 });
  assert.deepEqual(L.framesInView(starts, maxEnds, 0, 100), { first: 0, last: 0 });
  assert.deepEqual(L.framesInView(starts, maxEnds, 950, 1000), { first: 4, last: 4 });
  const cases = [
    // sample, slack, frame
    [150, 0, 0],
    [199, 0, 0],
    [200, 0, -1],
    [330, 0, 2], // the latest started of those that hold it
    [500, 0, 1],
    [896, 5, 3], // missed by a few samples
    [896, 2, -1],
    [250, 60, 1], // two in reach: the later one, drawn on top
    [50, 10, -1],
  ];
  for (const [sample, slack, frame] of cases) {
    assert.equal(L.frameNear(starts, ends, maxEnds, sample, slack), frame, `sample ${sample}, slack ${slack}`);
  }
  assert.equal(L.frameNear([], [], [], 10, 5), -1);
});

test('RF frames and transcript rows find each other through the transactions', () => {
  // Frame 0 was carried by transactions 10 and 11, frame 1 by 14 to 16,
  // frame 2 by 16 again (the read that ended one answer began the next).
  const carried = L.offsets([2, 3, 1]);
  assert.deepEqual(Array.from(carried), [0, 2, 5, 6]);
  const transactions = [10, 11, 14, 15, 16, 16];
  assert.deepEqual(L.framesCarriedBy(carried, transactions, [11]), [0]);
  assert.deepEqual(L.framesCarriedBy(carried, transactions, [16]), [1, 2]);
  assert.deepEqual(L.framesCarriedBy(carried, transactions, [12]), []);
  // Rows: a header, transactions 10 to 16, and a CSV-like pair on 16.
  const rowTransaction = Float64Array.from([-1, 10, 11, 12, 13, 14, 15, 16, 16]);
  assert.deepEqual(L.rowsShowing(rowTransaction, [10, 11]), [1, 2]);
  assert.deepEqual(L.rowsShowing(rowTransaction, [14, 16]), [5, 7, 8]);
  assert.deepEqual(L.rowsShowing(rowTransaction, []), []);
  assert.deepEqual(L.rowsShowing(rowTransaction, [-1]), []);
});

test('an RF list line has the columns of vornak rf', () => {
  const line = L.rfLine({ seconds: 0.0022035, received: 0, protocol: 'ISO15693', bytes: '26 01 00',
                          summary: 'Inventory (1 slot)', errors: [] });
  assert.equal(line, '   0.002203500 s  \u2192  ISO15693   26 01 00                  Inventory (1 slot)');
  const broken = L.rfLine({ seconds: -0.5, received: 1, protocol: 'ISO14443A', bytes: '',
                            summary: 'no response', errors: ['no response', 'CRC'] });
  assert.equal(broken, '  -0.500000000 s  \u2190  ISO14443A  (none)                    no response' +
                       '  [error: no response, CRC]');
});

test('the go-to box reads times and samples as --from does', () => {
  const cases = [
    ['12.5ms', { seconds: 0.0125 }], ['-3us', { seconds: -3e-6 }], ['2s', { seconds: 2 }], ['150ns', { seconds: 150e-9 }],
    [' .5 us ', { seconds: 5e-7 }], ['1e-3 s', { seconds: 0.001 }], ['s:123456', { sample: 123456 }],
    ['12', null], ['ms', null], ['s:-1', null], ['s:1.5', null], ['3 ks', null], ['', null],
  ];
  for (const [text, want] of cases) assert.deepEqual(L.parseTime(text), want, text);
});
