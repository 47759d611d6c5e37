// The report page's arithmetic, free of the DOM so that node can test it:
// the packed number arrays, the time axis, the level of detail, the choice
// of bubble text, the summary's numbers and the links between the RF
// frames and the transcript.
'use strict';

var VornakLogic = (function () {
  // ---- packed arrays -------------------------------------------------
  // The writer stores every integer array as base64 of unsigned LEB128
  // tokens: an even token 2v is the value v, an odd token 2n+1 is followed
  // by a value repeated n times. Sample deltas repeat a lot (clock edges,
  // frame lengths), so runs keep a million-frame report small.

  var BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  var SIXBITS = new Int8Array(128).fill(-1);
  for (var b = 0; b < BASE64.length; b++) SIXBITS[BASE64.charCodeAt(b)] = b;

  // Values are whole numbers below 2^53, so plain Number arithmetic is exact.
  function unpack(packed) {
    var out = new Float64Array(packed.n);
    var text = packed.d;
    var filled = 0;
    var token = 0, scale = 1; // the varint being read
    var runLength = -1;       // >= 0: the next varint is a run's value
    var bits = 0, bitCount = 0;
    function emit(v) {
      if (runLength >= 0) {
        if (filled + runLength > out.length) throw new Error('packed array overruns its count');
        out.fill(v, filled, filled + runLength);
        filled += runLength;
        runLength = -1;
      } else if (v % 2 === 1) {
        runLength = (v - 1) / 2;
      } else {
        if (filled >= out.length) throw new Error('packed array overruns its count');
        out[filled++] = v / 2;
      }
    }
    for (var i = 0; i < text.length; i++) {
      var c = text.charCodeAt(i);
      if (c === 61) break; // '=' padding
      var six = c < 128 ? SIXBITS[c] : -1;
      if (six < 0) throw new Error('bad character in packed array');
      bits = (bits << 6) | six;
      bitCount += 6;
      if (bitCount < 8) continue;
      bitCount -= 8;
      var byte = (bits >> bitCount) & 0xff;
      bits &= (1 << bitCount) - 1;
      token += (byte & 0x7f) * scale;
      if (byte & 0x80) {
        scale *= 128;
      } else {
        emit(token);
        token = 0;
        scale = 1;
      }
    }
    if (filled !== out.length || runLength >= 0 || scale !== 1) throw new Error('packed array ends early');
    return out;
  }

  // Running sums turn deltas back into ascending sample numbers.
  function accumulate(values) {
    var sum = 0;
    for (var i = 0; i < values.length; i++) {
      sum += values[i];
      values[i] = sum;
    }
    return values;
  }

  function unpackDeltas(packed) { return accumulate(unpack(packed)); }

  // First index whose value is >= x in an ascending array.
  function lowerBound(array, x) {
    var lo = 0, hi = array.length;
    while (lo < hi) {
      var mid = (lo + hi) >>> 1;
      if (array[mid] < x) lo = mid + 1; else hi = mid;
    }
    return lo;
  }

  // ---- time axis -----------------------------------------------------

  var UNITS = [
    { name: 's', scale: 1 },
    { name: 'ms', scale: 1e-3 },
    { name: 'us', scale: 1e-6 },
    { name: 'ns', scale: 1e-9 },
  ];

  // The smallest 1, 2 or 5 times a power of ten that keeps ticks at least
  // minSpacing pixels apart.
  function tickStep(spanSeconds, widthPx, minSpacingPx) {
    if (!(spanSeconds > 0) || !(widthPx > 0)) return 1;
    var wanted = spanSeconds * minSpacingPx / widthPx;
    var power = Math.pow(10, Math.floor(Math.log10(wanted)));
    var steps = [1, 2, 5, 10];
    for (var i = 0; i < steps.length; i++) {
      if (steps[i] * power >= wanted * (1 - 1e-9)) return steps[i] * power;
    }
    return 10 * power;
  }

  // The unit of the largest magnitude shown, so that one axis reads in one
  // unit: 1.5 ms, 2 ms, 2.5 ms rather than 1500 us, 2 ms.
  function unitFor(maxAbsSeconds) {
    for (var i = 0; i < UNITS.length; i++) {
      if (maxAbsSeconds >= UNITS[i].scale * (1 - 1e-9)) return UNITS[i];
    }
    return UNITS[UNITS.length - 1];
  }

  // Decimals that resolve one step in the chosen unit.
  function decimalsFor(step, unit) {
    var ratio = step / unit.scale;
    if (ratio >= 1 - 1e-9) return 0;
    return Math.min(12, Math.ceil(-Math.log10(ratio) - 1e-9));
  }

  function formatTime(seconds, unit, decimals) {
    var text = (seconds / unit.scale).toFixed(decimals);
    if (/^-0(\.0*)?$/.test(text)) text = text.slice(1);
    return text + ' ' + unit.name;
  }

  // Ticks between two times (seconds from the trigger) over widthPx pixels.
  function axisTicks(startSeconds, endSeconds, widthPx, minSpacingPx) {
    var span = endSeconds - startSeconds;
    if (!(span > 0)) return [];
    var step = tickStep(span, widthPx, minSpacingPx);
    var first = Math.ceil(startSeconds / step - 1e-9);
    var last = Math.floor(endSeconds / step + 1e-9);
    var unit = unitFor(Math.max(Math.abs(first * step), Math.abs(last * step), step));
    var decimals = decimalsFor(step, unit);
    var ticks = [];
    for (var k = first; k <= last; k++) {
      var t = k * step;
      ticks.push({ seconds: t, x: (t - startSeconds) / span * widthPx, label: formatTime(t, unit, decimals) });
    }
    return ticks;
  }

  // ---- level of detail -----------------------------------------------

  // Single edges while they stand at least two pixels apart on average;
  // beyond that, one column per pixel saying whether the line toggled.
  function edgeDetail(edgesInView, widthPx) {
    return edgesInView * 2 <= widthPx ? 'edges' : 'density';
  }

  // Bubbles need a few pixels per frame; fewer, and the frames become a band.
  function frameDetail(framesInView, widthPx) {
    return framesInView * 3 <= widthPx ? 'bubbles' : 'density';
  }

  // Sampling arrows only once they stop touching each other.
  function showArrows(markersInView, widthPx) {
    return markersInView * 12 <= widthPx;
  }

  // ---- bubble text ---------------------------------------------------

  // Which alternative to draw: the widest that fits, as the host draws the
  // longest string that fits a frame; -1 when none does.
  function fitIndex(widths, maxWidth) {
    var best = -1;
    for (var i = 0; i < widths.length; i++) {
      if (widths[i] <= maxWidth && (best < 0 || widths[i] > widths[best])) best = i;
    }
    return best;
  }

  // ---- summary texts -------------------------------------------------

  function trimZeros(text) { return text.indexOf('.') < 0 ? text : text.replace(/\.?0+$/, ''); }

  function formatRate(hz) {
    var units = [[1e9, 'GHz'], [1e6, 'MHz'], [1e3, 'kHz']];
    for (var i = 0; i < units.length; i++) {
      if (hz >= units[i][0]) return trimZeros((hz / units[i][0]).toFixed(3)) + ' ' + units[i][1];
    }
    return hz + ' Hz';
  }

  function formatDuration(seconds) {
    var unit = unitFor(Math.abs(seconds));
    return trimZeros((seconds / unit.scale).toFixed(3)) + ' ' + unit.name;
  }

  // ---- the visible range ---------------------------------------------

  // range: {start, end} in samples; limits: {minSpan, maxSpan, lo, hi}, the
  // view's centre staying within lo..hi.
  function clampRange(start, end, limits) {
    var span = Math.min(Math.max(end - start, limits.minSpan), limits.maxSpan);
    var centre = Math.min(Math.max((start + end) / 2, limits.lo), limits.hi);
    return { start: centre - span / 2, end: centre + span / 2 };
  }

  // Zoom by factor (< 1 zooms in) keeping the sample at anchor in place.
  function zoomAround(range, factor, anchor, limits) {
    var span = range.end - range.start;
    var newSpan = Math.min(Math.max(span * factor, limits.minSpan), limits.maxSpan);
    var fraction = span > 0 ? (anchor - range.start) / span : 0.5;
    var start = anchor - fraction * newSpan;
    var clamped = clampRange(start, start + newSpan, limits);
    return clamped;
  }

  // A view of samples a..b (b exclusive) in the middle, taking up about
  // share of the width.
  function centreOn(a, b, share, limits) {
    var span = Math.max(b - a, 1) / share;
    var mid = (a + b) / 2;
    return clampRange(mid - span / 2, mid + span / 2, limits);
  }

  // ---- the RF conversation -------------------------------------------

  // Offsets of each item's run in a concatenated array, from the counts.
  function offsets(counts) {
    var out = new Float64Array(counts.length + 1);
    for (var i = 0; i < counts.length; i++) out[i + 1] = out[i] + counts[i];
    return out;
  }

  // Nothing keeps two RF frames from overlapping, so their ends need not
  // ascend; their running maximum does, and bounds the frames that reach
  // into a range.
  function runningMax(values) {
    var out = new Float64Array(values.length), max = -Infinity;
    for (var i = 0; i < values.length; i++) out[i] = max = Math.max(max, values[i]);
    return out;
  }

  // Frames first..last (last exclusive) that may show in samples a..b.
  function framesInView(starts, maxEnds, a, b) {
    return { first: lowerBound(maxEnds, a), last: lowerBound(starts, b) };
  }

  // The frame under a sample (ends inclusive), the latest started of those
  // that hold it; failing that, one within slack samples, as a frame a
  // pixel wide is hard to hit. -1 for none.
  function frameNear(starts, ends, maxEnds, sample, slack) {
    for (var pass = 0; pass < 2; pass++) {
      var reach = pass === 0 ? 0 : slack;
      for (var i = lowerBound(starts, sample + reach + 1) - 1; i >= 0 && maxEnds[i] >= sample - reach; i--) {
        if (ends[i] >= sample - reach) return i;
      }
    }
    return -1;
  }

  // The RF frames that one of the transactions carried; frame i's
  // transactions are transactions[carried[i]..carried[i + 1]).
  function framesCarriedBy(carried, transactions, wanted) {
    var out = [];
    for (var i = 0; i + 1 < carried.length; i++) {
      for (var k = carried[i]; k < carried[i + 1]; k++) {
        if (wanted.indexOf(transactions[k]) >= 0) {
          out.push(i);
          break;
        }
      }
    }
    return out;
  }

  // The transcript rows that show one of the transactions; rowTransaction
  // holds each row's, -1 for none.
  function rowsShowing(rowTransaction, wanted) {
    var out = [];
    if (!wanted.length) return out;
    for (var r = 0; r < rowTransaction.length; r++) {
      if (rowTransaction[r] >= 0 && wanted.indexOf(rowTransaction[r]) >= 0) out.push(r);
    }
    return out;
  }

  // A line of the RF list, in the columns `vornak rf` prints: time from the
  // trigger, direction, protocol, bytes, summary and the errors.
  function rfLine(frame) {
    var line = frame.seconds.toFixed(9).padStart(14) + ' s  ' + (frame.received ? '\u2190' : '\u2192') + '  ' +
      frame.protocol.padEnd(9) + '  ' + (frame.bytes || '(none)').padEnd(24) + '  ' + frame.summary;
    if (frame.errors.length) line += '  [error: ' + frame.errors.join(', ') + ']';
    return line;
  }

  // ---- going to a place ----------------------------------------------

  // Divisors, so that 150ns is 150 / 1e9, rounded once.
  var TIME_UNITS = { s: 1, ms: 1e3, us: 1e6, ns: 1e9 };

  // A place as the command line's --from takes it: a time with its unit from
  // the trigger (12.5ms, -3us, 2s) or a sample number (s:123456); null for
  // anything else.
  function parseTime(text) {
    var t = String(text).trim();
    var sample = /^s:(\d+)$/.exec(t);
    if (sample) return { sample: Number(sample[1]) };
    var time = /^(-?(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?)\s*(s|ms|us|ns)$/i.exec(t);
    if (!time) return null;
    return { seconds: Number(time[1]) / TIME_UNITS[time[2].toLowerCase()] };
  }

  return {
    parseTime: parseTime,
    unpack: unpack,
    unpackDeltas: unpackDeltas,
    lowerBound: lowerBound,
    tickStep: tickStep,
    unitFor: unitFor,
    decimalsFor: decimalsFor,
    formatTime: formatTime,
    axisTicks: axisTicks,
    edgeDetail: edgeDetail,
    frameDetail: frameDetail,
    showArrows: showArrows,
    fitIndex: fitIndex,
    formatRate: formatRate,
    formatDuration: formatDuration,
    clampRange: clampRange,
    zoomAround: zoomAround,
    centreOn: centreOn,
    offsets: offsets,
    runningMax: runningMax,
    framesInView: framesInView,
    frameNear: frameNear,
    framesCarriedBy: framesCarriedBy,
    rowsShowing: rowsShowing,
    rfLine: rfLine,
  };
})();

if (typeof module === 'object' && module.exports) module.exports = VornakLogic;
