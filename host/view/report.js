// The report page: summary, waveform canvas and transcript, all built from
// the data block the vornak command wrote into the page.
(function () {
  'use strict';
  var L = VornakLogic;
  var W = VornakWaveform;

  var ROW_H = 18;        // transcript rows, kept in step with report.css

  // ---- the data ------------------------------------------------------

  function buildModel(data) {
    var strings = data.strings;
    var frames = data.frames;
    var starts = L.unpackDeltas(frames.start);
    var lengths = L.unpack(frames.length);
    var ends = new Float64Array(starts.length);
    for (var i = 0; i < starts.length; i++) ends[i] = starts[i] + lengths[i];
    var flags = L.unpack(frames.flags);
    var errorsBefore = new Uint32Array(starts.length + 1);
    for (var j = 0; j < starts.length; j++) errorsBefore[j + 1] = errorsBefore[j] + ((flags[j] & W.errorFlag) ? 1 : 0);

    var lanes = data.lanes.map(function (lane) {
      return { line: lane.line, name: lane.name, initial: lane.initial, edges: L.unpackDeltas(lane.edges),
               bubbles: null, markers: [] };
    });
    frames.bubbles.forEach(function (b) { lanes[b.lane].bubbles = L.unpack(b.lists); });
    data.markers.forEach(function (m) {
      if (m.lane >= 0) lanes[m.lane].markers.push({ type: m.type, samples: L.unpackDeltas(m.samples) });
    });

    var t = data.transcript;
    var parts = t.heads.parts, prefix = L.unpack(t.heads.prefix), gap = L.unpack(t.heads.gap);
    var heads = t.heads.time.map(function (time, i) { return parts[prefix[i]] + time + parts[gap[i]]; });
    var txFrames = L.unpack(t.frames);
    var dataCount = L.unpack(t.dataCount);
    var dataStart = new Float64Array(dataCount.length + 1);
    for (var k = 0; k < dataCount.length; k++) dataStart[k + 1] = dataStart[k] + dataCount[k];
    return {
      summary: data.summary, strings: strings, lists: data.lists, lanes: lanes,
      starts: starts, ends: ends, flags: flags, errorsBefore: errorsBefore,
      transcript: { format: t.format, heads: heads, tails: L.unpack(t.tails), first: L.unpackDeltas(t.first),
                    frames: txFrames, dataCount: dataCount, dataStart: dataStart, data: L.unpack(t.data) },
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
      facts.appendChild(el('dd', {}, String(value)));
    }
    fact('Analyzer', s.analyzer);
    fact('Format', s.format);
    fact('Sample rate', L.formatRate(s.sampleRate));
    fact('Length', s.sampleCount + ' samples, ' + L.formatDuration(s.sampleCount / s.sampleRate));
    fact('Trigger', 'sample ' + s.trigger);
    fact('Packets', s.packets);
    fact('Frames', s.frames);
    fact('Error frames', s.errorFrames);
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
    root.appendChild(header);
  }

  function buildPage(model) {
    var root = document.getElementById('vornak');
    buildSummary(model, root);
    var bar = el('div', { 'class': 'toolbar' });
    bar.appendChild(el('button', { id: 'fit', type: 'button', title: 'Show the whole capture' }, 'fit'));
    bar.appendChild(el('button', { id: 'zoom-in', type: 'button', title: 'Zoom in (+)' }, '+'));
    bar.appendChild(el('button', { id: 'zoom-out', type: 'button', title: 'Zoom out (-)' }, '-'));
    bar.appendChild(el('span', { id: 'range', 'class': 'range' }));
    root.appendChild(bar);
    var wave = el('div', { 'class': 'wave' });
    wave.appendChild(el('canvas', { id: 'wave' }));
    var tip = el('div', { id: 'tooltip', 'class': 'tooltip' });
    tip.hidden = true;
    wave.appendChild(tip);
    root.appendChild(wave);
    var section = el('section', { 'class': 'transcript' });
    var tbar = el('div', { 'class': 'transcript-bar' });
    tbar.appendChild(el('input', { id: 'search', type: 'search', placeholder: 'Search the transcript',
                                   'aria-label': 'Search the transcript' }));
    tbar.appendChild(el('span', { id: 'search-count' }));
    section.appendChild(tbar);
    var rows = el('div', { id: 'rows', 'class': 'rows' });
    rows.appendChild(el('div', { 'class': 'spacer' }));
    section.appendChild(rows);
    root.appendChild(section);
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

  function fail(message) {
    document.getElementById('vornak').appendChild(el('p', { 'class': 'failure' }, message));
  }

  function start() {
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

  function show(data) {
    var model = buildModel(data);
    buildPage(model);
    var transcript;
    var wave = new W.Waveform(model, document.getElementById('wave'), function (frame) {
      transcript.pickFrame(frame);
    });
    var tooltip = document.getElementById('tooltip');
    transcript = new VornakTranscript(model, document.getElementById('rows'), document.getElementById('search'),
                                      document.getElementById('search-count'), ROW_H, function (sel, centre) {
      wave.selection = sel;
      if (centre && sel.frameCount > 0) {
        wave.setRange(L.centreOn(model.starts[sel.firstFrame], model.ends[sel.firstFrame + sel.frameCount - 1] + 1,
                                 0.4, wave.limits));
      }
      wave.request();
    });
    var rangeLabel = document.getElementById('range');
    wave.onRange = function () { rangeLabel.textContent = rangeText(wave); };
    W.bind(wave, tooltip);
    wave.resize();
    wave.fit();

    // Read-only state for the browser test.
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
    };
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
