// The report page: summary, waveform canvas, transcript and RF frames, all
// built from the data block the vornak command wrote into the page.
(function () {
  'use strict';
  var L = VornakLogic;
  var W = VornakWaveform;

  var ROW_H = 18;        // transcript rows, kept in step with report.css

  // ---- the data ------------------------------------------------------

  function buildRf(data) {
    var rf = data.rf, lists = data.lists;
    if (rf.columns !== undefined) rf = EMPTY_RF;
    var starts = L.unpackDeltas(rf.start), lengths = L.unpack(rf.length);
    var ends = new Float64Array(starts.length);
    for (var i = 0; i < starts.length; i++) ends[i] = starts[i] + lengths[i];
    var received = L.unpack(rf.received), errors = L.unpack(rf.errors);
    var errorsBefore = new Uint32Array(starts.length + 1), receivedBefore = new Uint32Array(starts.length + 1);
    for (var j = 0; j < starts.length; j++) {
      errorsBefore[j + 1] = errorsBefore[j] + (lists[errors[j]].length ? 1 : 0);
      receivedBefore[j + 1] = receivedBefore[j] + received[j];
    }
    var carried = L.offsets(L.unpack(rf.carried)), transactions = L.unpack(rf.transactions);
    return {
      starts: starts, ends: ends, maxEnds: L.runningMax(ends), received: received, protocol: L.unpack(rf.protocol),
      bytes: L.unpack(rf.bytes), summary: L.unpack(rf.summary), errors: errors, errorsBefore: errorsBefore,
      receivedBefore: receivedBefore, carried: carried, transactions: transactions,
      errorCount: function (f) { return lists[errors[f]].length; },
      errorNames: function (f) { return lists[errors[f]].map(function (s) { return data.strings[s]; }); },
      transactionsOf: function (f) { return Array.from(transactions.subarray(carried[f], carried[f + 1])); },
      columns: data.rf.columns || null,
    };
  }

  var NONE = { n: 0, d: '' };
  var EMPTY_RF = { start: NONE, length: NONE, received: NONE, protocol: NONE, bytes: NONE, summary: NONE,
                   errors: NONE, carried: NONE, transactions: NONE };
  var EMPTY_FRAMES = { start: NONE, length: NONE, flags: NONE, bubbles: [] };

  // The transcript's arrays; the served view's windows have none.
  function buildTranscript(t) {
    if (!t) return null;
    var parts = t.heads.parts, prefix = L.unpack(t.heads.prefix), gap = L.unpack(t.heads.gap);
    var heads = t.heads.time.map(function (time, i) { return parts[prefix[i]] + time + parts[gap[i]]; });
    var dataCount = L.unpack(t.dataCount);
    var dataStart = new Float64Array(dataCount.length + 1);
    for (var k = 0; k < dataCount.length; k++) dataStart[k + 1] = dataStart[k] + dataCount[k];
    // Written one up, so that 0 is a row of no transaction.
    var transaction = L.unpack(t.transaction).map(function (v) { return v - 1; });
    return { format: t.format, heads: heads, tails: L.unpack(t.tails), first: L.unpackDeltas(t.first),
             frames: L.unpack(t.frames), transaction: transaction, dataCount: dataCount, dataStart: dataStart,
             data: L.unpack(t.data) };
  }

  // The page's model of the data: all of it for the file report, a window
  // of it (data.window, with pixel columns where detail is too fine) for
  // the served view.
  function buildModel(data) {
    var strings = data.strings;
    var frames = data.frames.columns !== undefined ? EMPTY_FRAMES : data.frames;
    var starts = L.unpackDeltas(frames.start);
    var lengths = L.unpack(frames.length);
    var ends = new Float64Array(starts.length);
    for (var i = 0; i < starts.length; i++) ends[i] = starts[i] + lengths[i];
    var flags = L.unpack(frames.flags);
    var errorsBefore = new Uint32Array(starts.length + 1);
    for (var j = 0; j < starts.length; j++) errorsBefore[j + 1] = errorsBefore[j] + ((flags[j] & W.errorFlag) ? 1 : 0);

    var lanes = data.lanes.map(function (lane) {
      return { line: lane.line, name: lane.name, initial: lane.initial,
               edges: lane.edges ? L.unpackDeltas(lane.edges) : new Float64Array(0), columns: lane.columns || null,
               bubbles: null, markers: [] };
    });
    frames.bubbles.forEach(function (b) { lanes[b.lane].bubbles = L.unpack(b.lists); });
    data.markers.forEach(function (m) {
      if (m.lane >= 0) lanes[m.lane].markers.push({ type: m.type, samples: L.unpackDeltas(m.samples) });
    });

    return {
      summary: data.summary, strings: strings, lists: data.lists, lanes: lanes,
      starts: starts, ends: ends, flags: flags, errorsBefore: errorsBefore, rf: buildRf(data),
      transcript: buildTranscript(data.transcript),
      frameColumns: data.frames.columns || null, frameBase: data.frameBase || 0, rfBase: data.rfBase || 0,
      window: data.window || null, findings: data.findings || [], verdict: data.verdict || '',
    };
  }

  // ---- page skeleton -------------------------------------------------

  function el(tag, attrs, text) {
    var node = document.createElement(tag);
    Object.keys(attrs || {}).forEach(function (key) { node.setAttribute(key, attrs[key]); });
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function buildSummary(model, root) {
    var s = model.summary;
    var header = el('header', { 'class': 'summary' });
    header.appendChild(el('h1', {}, s.file));
    var facts = el('dl', { 'class': 'facts' });
    function fact(name, value) {
      facts.appendChild(el('dt', {}, name));
      facts.appendChild(el('dd', { 'data-fact': name }, String(value)));
    }
    fact('Analyzer', s.analyzer);
    fact('Format', s.format);
    fact('Sample rate', L.formatRate(s.sampleRate));
    fact('Length', s.sampleCount + ' samples, ' + L.formatDuration(s.sampleCount / s.sampleRate));
    fact('Trigger', 'sample ' + s.trigger);
    fact('Packets', s.packets);
    fact('Frames', s.frames);
    fact('Error frames', s.errorFrames);
    fact('RF frames', s.rfFrames);
    header.appendChild(facts);
    // The dialog's controls as set; controls without a title show their choice.
    var settings = el('ul', { 'class': 'settings' });
    s.settings.forEach(function (pair) {
      var item = el('li');
      if (pair[0]) item.appendChild(el('span', { 'class': 'title' }, pair[0]));
      item.appendChild(document.createTextNode(pair[1]));
      settings.appendChild(item);
    });
    header.appendChild(settings);
    (s.warnings || []).forEach(function (w) { header.appendChild(el('p', { 'class': 'warning' }, w)); });
    header.appendChild(el('p', { 'class': 'verdict', id: 'verdict' }, model.verdict || ''));
    root.appendChild(header);
  }

  function buildPage(model, rfCount) {
    var root = document.getElementById('vornak');
    buildSummary(model, root);
    var bar = el('div', { 'class': 'toolbar' });
    bar.appendChild(el('button', { id: 'fit', type: 'button', title: 'Show the whole capture' }, 'fit'));
    bar.appendChild(el('button', { id: 'zoom-in', type: 'button', title: 'Zoom in (+)' }, '+'));
    bar.appendChild(el('button', { id: 'zoom-out', type: 'button', title: 'Zoom out (-)' }, '-'));
    bar.appendChild(el('input', { id: 'goto', type: 'text', placeholder: 'Go to: 2.5ms, s:1200' +
                                  (model.served ? ', or a packet number' : ''), 'aria-label': 'Go to' }));
    bar.appendChild(el('span', { id: 'range', 'class': 'range' }));
    root.appendChild(bar);
    var wave = el('div', { 'class': 'wave' });
    wave.appendChild(el('canvas', { id: 'wave' }));
    var tip = el('div', { id: 'tooltip', 'class': 'tooltip' });
    tip.hidden = true;
    wave.appendChild(tip);
    root.appendChild(wave);
    var panels = el('div', { 'class': 'panels', id: 'panels' });
    var section = el('section', { 'class': 'transcript' });
    var tbar = el('div', { 'class': 'transcript-bar' });
    tbar.appendChild(el('input', { id: 'search', type: 'search', placeholder: 'Search the transcript',
                                   'aria-label': 'Search the transcript' }));
    tbar.appendChild(el('span', { id: 'search-count' }));
    section.appendChild(tbar);
    var rows = el('div', { id: 'rows', 'class': 'rows' });
    rows.appendChild(el('div', { 'class': 'spacer' }));
    section.appendChild(rows);
    panels.appendChild(section);
    buildRfPanel(panels, rfCount);
    root.appendChild(panels);
    buildFindingsPanel(root, model);
  }

  // The findings above the transcript and the RF frames, when there are any.
  function buildFindingsPanel(root, model) {
    if (!model.findings.length || document.getElementById('findings-rows')) return;
    var section = el('section', { 'class': 'findings' });
    var bar = el('div', { 'class': 'transcript-bar' });
    bar.appendChild(el('span', { 'class': 'rf-title' }, 'Findings'));
    bar.appendChild(el('span', {}, model.findings.length + (model.findings.length === 1 ? ' finding' : ' findings') +
                                   ' of vornak check, most severe first; a click shows its evidence'));
    section.appendChild(bar);
    section.appendChild(el('div', { id: 'findings-rows', 'class': 'finding-rows' }));
    root.insertBefore(section, document.getElementById('panels'));
    var verdict = document.getElementById('verdict');
    if (verdict) verdict.textContent = model.verdict;
  }

  // The conversation beside the register traffic, when there is one.
  function buildRfPanel(panels, count) {
    if (!count) return;
    var rf = el('section', { 'class': 'rf' });
    var rbar = el('div', { 'class': 'transcript-bar' });
    rbar.appendChild(el('span', { 'class': 'rf-title' }, 'RF frames'));
    rbar.appendChild(el('span', {}, count + (count === 1 ? ' frame' : ' frames') +
                                    ', \u2192 sent by the reader, \u2190 received from the tag'));
    rf.appendChild(rbar);
    var rfRows = el('div', { id: 'rf-rows', 'class': 'rows' });
    rfRows.appendChild(el('div', { 'class': 'spacer' }));
    rf.appendChild(rfRows);
    panels.appendChild(rf);
  }

  function rangeText(wave) {
    var m = wave.model, r = wave.range;
    return L.formatDuration(W.secondsOf(m, r.start)) + ' to ' + L.formatDuration(W.secondsOf(m, r.end)) +
      ' (' + L.formatDuration((r.end - r.start) / m.summary.sampleRate) + ' shown)';
  }

  // ---- export ---------------------------------------------------------

  // The data block is deflated JSON in base64; the browser's own
  // DecompressionStream unpacks it, so the page needs nothing from outside.
  function readData() {
    var text = atob(document.getElementById('vornak-data').textContent.trim());
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
    return new Response(stream).text().then(JSON.parse);
  }

  // The go-to box: a time from the trigger or a sample number in the
  // middle of the view, the span kept; anything else goes to `other`.
  function bindGoto(wave, other) {
    var box = document.getElementById('goto');
    box.addEventListener('keydown', function (event) {
      if (event.key !== 'Enter') return;
      var s = wave.model.summary, at = L.parseTime(box.value);
      box.classList.remove('bad');
      if (at) {
        var sample = at.sample !== undefined ? at.sample : s.trigger + at.seconds * s.sampleRate;
        var half = (wave.range.end - wave.range.start) / 2;
        wave.setRange({ start: sample - half, end: sample + half });
      } else if (!other || !other(box.value.trim())) {
        box.classList.add('bad');
      }
    });
  }

  function fail(message) {
    document.getElementById('vornak').appendChild(el('p', { 'class': 'failure' }, message));
  }

  function start() {
    if (!document.getElementById('vornak-data')) {
      VornakServed.show({ buildModel: buildModel, buildPage: buildPage, buildRfPanel: buildRfPanel,
                          buildFindingsPanel: buildFindingsPanel, pickFinding: pickFinding,
                          rangeText: rangeText, bindGoto: bindGoto, fail: fail, rowHeight: ROW_H });
      return;
    }
    if (typeof DecompressionStream === 'undefined') {
      fail('This browser cannot unpack the report (it has no DecompressionStream): open it in a current ' +
           'Chromium, Firefox or Safari.');
      return;
    }
    readData().then(show).catch(function (e) {
      fail('The report could not be shown: ' + e);
      throw e;
    });
  }

  // A finding, from the waveform or its list: its evidence in the middle of
  // the view, the RF frames and transcript rows it names lit.
  function pickFinding(wave, lists, i, rows) {
    var f = wave.model.findings[i];
    wave.selection = null;
    wave.findingMarked = i;
    lists.markRf(f.frames);
    if (lists.findings) lists.findings.mark(i);
    wave.setRange(L.centreOn(f.start, f.end + 1, 0.4, wave.limits));
    if (lists.transcript) lists.transcript.highlight(rows, -1);
  }

  function show(data) {
    var model = buildModel(data);
    buildPage(model, model.rf.starts.length);
    var transcript, rfList = null, rf = model.rf;
    var wave = new W.Waveform(model, document.getElementById('wave'), function (frame) {
      transcript.pickFrame(frame);
    });
    var tooltip = document.getElementById('tooltip');
    // RF frames lit on the canvas and in their list.
    function markRf(frames) {
      wave.rfMarked = {};
      frames.forEach(function (f) { wave.rfMarked[f] = true; });
      if (rfList) rfList.mark(frames);
    }
    transcript = new VornakTranscript(model, document.getElementById('rows'), document.getElementById('search'),
                                      document.getElementById('search-count'), ROW_H, function (sel, centre) {
      wave.selection = sel;
      if (centre && sel.frameCount > 0) wave.setRange(L.centreOn(sel.start, sel.end, 0.4, wave.limits));
      var tx = model.transcript.transaction[sel.transaction];
      markRf(tx >= 0 ? L.framesCarriedBy(rf.carried, rf.transactions, [tx]) : []);
      wave.request();
    });
    // An RF frame, from the canvas or the list: in the middle of the view,
    // the rows of the transactions that carried it lit in the transcript.
    function pickRf(f) {
      wave.selection = null;
      markRf([f]);
      wave.setRange(L.centreOn(rf.starts[f], rf.ends[f] + 1, 0.4, wave.limits));
      transcript.highlight(L.rowsShowing(model.transcript.transaction, rf.transactionsOf(f)));
    }
    wave.onPickRf = pickRf;
    if (rf.starts.length) rfList = new VornakRfList(model, document.getElementById('rf-rows'), ROW_H, pickRf);
    var lists = { markRf: markRf, transcript: transcript, findings: null };
    function onFinding(i) {
      pickFinding(wave, lists, i, L.rowsShowing(model.transcript.transaction, model.findings[i].transactions));
    }
    wave.onPickFinding = onFinding;
    if (model.findings.length) lists.findings = new VornakFindingList(model, document.getElementById('findings-rows'), onFinding);
    var rangeLabel = document.getElementById('range');
    wave.onRange = function () { rangeLabel.textContent = rangeText(wave); };
    W.bind(wave, tooltip);
    bindGoto(wave, null);
    wave.resize();
    wave.fit();

    // Read-only state for the browser tests; test-hooks:begin (left out of installed builds)
    window.vornakView = {
      visibleRange: function () {
        var r = wave.range;
        return { start: r.start, end: r.end, startSeconds: W.secondsOf(model, r.start),
                 endSeconds: W.secondsOf(model, r.end) };
      },
      renderCount: function () { return wave.renders; },
      frameCount: function () { return model.starts.length; },
      frame: function (i) {
        var bubbles = {};
        model.lanes.forEach(function (lane) {
          if (lane.bubbles) bubbles[lane.line] = model.lists[lane.bubbles[i]].map(function (s) { return model.strings[s]; });
        });
        return { start: model.starts[i], end: model.ends[i], flags: model.flags[i], bubbles: bubbles };
      },
      bubbleText: function (frame, line) {
        var lane = wave.drawn[line];
        return lane && Object.prototype.hasOwnProperty.call(lane, frame) ? lane[frame] : null;
      },
      errorDrawn: function (frame) { return wave.drawnErrors[frame] === true; },
      markersDrawn: function () { return { arrows: wave.markerCounts.arrows, errors: wave.markerCounts.errors }; },
      xOfSample: function (sample) { return wave.xOf(sample); },
      lanes: function () {
        return model.lanes.map(function (l) {
          return { line: l.line, name: l.name, bandTop: l.band, bandHeight: l.bubbles ? W.bubbleHeight : 0,
                   traceTop: l.traceTop, traceHeight: W.traceHeight };
        });
      },
      plotLeft: function () { return W.gutter; },
      selection: function () { return wave.selection ? Object.assign({}, wave.selection) : null; },
      transcript: function () { return transcript.state(); },
      rfFrames: function () {
        var out = [];
        for (var f = 0; f < rf.starts.length; f++) {
          out.push({ start: rf.starts[f], end: rf.ends[f], received: rf.received[f] === 1,
                     protocol: model.strings[rf.protocol[f]], bytes: model.strings[rf.bytes[f]],
                     summary: model.strings[rf.summary[f]], errors: rf.errorNames(f),
                     transactions: rf.transactionsOf(f) });
        }
        return out;
      },
      rfLane: function () { return wave.rfLane ? Object.assign({}, wave.rfLane) : null; },
      rfText: function (f) { return Object.prototype.hasOwnProperty.call(wave.rfDrawn, f) ? wave.rfDrawn[f] : null; },
      rfMarked: function () { return Object.keys(wave.rfMarked).map(Number); },
      rfList: function () { return rfList ? rfList.state() : null; },
      findings: function () { return model.findings.slice(); },
      findingsDrawn: function () { return wave.findingsDrawn.slice(); },
      findingMarked: function () { return wave.findingMarked; },
      findingLane: function () { return wave.findingLane ? Object.assign({}, wave.findingLane) : null; },
      findingList: function () { return lists.findings ? lists.findings.state() : null; },
      verdict: function () { return model.verdict; },
    };
    // test-hooks:end
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
