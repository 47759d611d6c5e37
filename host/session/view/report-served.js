// The served view: the same page, asking its server (vornak view --serve)
// for what it shows, a window of the waveform at a time and the rows of the
// transcript and the RF list in blocks, instead of reading a data block.
var VornakServed = (function () {
  'use strict';
  var L = VornakLogic;
  var W = VornakWaveform;
  var BLOCK = 200;   // rows asked for at once
  var OVERSCAN = 8;

  // Every address is relative to the page's own, which carries the token.
  function api(path, params) {
    var query = Object.keys(params || {}).map(function (k) {
      return encodeURIComponent(k) + '=' + encodeURIComponent(params[k]);
    }).join('&');
    return fetch('api/' + path + (query ? '?' + query : ''), { cache: 'no-store', credentials: 'same-origin' })
      .then(function (r) {
        if (!r.ok) throw new Error('the server answered ' + r.status);
        return r.json();
      });
  }

  // ---- the waveform's windows ----------------------------------------

  // One request at a time; a range that moved meanwhile is asked for next.
  function WindowSource(wave, build, info) {
    this.wave = wave;
    this.build = build;
    this.info = info;
    this.busy = false;
    this.again = false;
  }

  WindowSource.prototype.want = function () {
    if (this.busy) {
      this.again = true;
      return;
    }
    var self = this, wave = this.wave, r = wave.range, width = Math.round(wave.plotWidth());
    this.busy = true;
    this.again = false;
    api('window', { start: r.start, end: r.end, width: width }).then(function (data) {
      data.summary = self.info.summary;
      data.window = { start: r.start, end: r.end, width: width };
      wave.setModel(self.decorate(self.build(data)));
      wave.draw();
    }).catch(function (e) { console.error('vornak view: ' + e); }).then(function () {
      self.busy = false;
      if (self.again) self.want();
    });
  };

  // What stays from window to window: the whole length, which lanes carry
  // bubbles and whether there is an RF lane, so the layout never jumps.
  WindowSource.prototype.decorate = function (model) {
    var info = this.info;
    model.fullEnd = info.end;
    model.served = true;
    model.rfShown = info.summary.rfFrames > 0;
    model.findings = info.findings || [];
    model.verdict = info.verdict || '';
    model.lanes.forEach(function (lane, i) {
      if (!lane.bubbles && info.bubbleLanes.indexOf(i) >= 0) lane.bubbles = new Float64Array(0);
    });
    return model;
  };

  // ---- rows in blocks ------------------------------------------------

  // A virtual list whose rows come from the server in blocks; `fetchBlock`
  // gives a promise of {total, items} for rows from..from+BLOCK.
  function BlockList(container, rowHeight, fetchBlock, draw) {
    this.container = container;
    this.spacer = container.firstChild;
    this.rowHeight = rowHeight;
    this.fetchBlock = fetchBlock;
    this.draw = draw;
    this.blocks = {};
    this.total = 0;
    this.generation = 0;
    var self = this;
    container.addEventListener('scroll', function () { self.render(); });
  }

  BlockList.prototype.reset = function (total) {
    this.blocks = {};
    this.total = total;
    this.generation++;
    this.spacer.style.height = total * this.rowHeight + 'px';
  };

  BlockList.prototype.render = function () {
    var c = this.container, self = this, generation = this.generation;
    var first = Math.max(0, Math.floor(c.scrollTop / this.rowHeight) - OVERSCAN);
    var last = Math.min(this.total, Math.ceil((c.scrollTop + c.clientHeight) / this.rowHeight) + OVERSCAN);
    var missing = [];
    for (var b = Math.floor(first / BLOCK); b * BLOCK < last; b++) {
      if (!this.blocks[b]) missing.push(b);
    }
    if (missing.length) {
      return Promise.all(missing.map(function (block) {
        return self.fetchBlock(block * BLOCK).then(function (items) {
          if (generation === self.generation) self.blocks[block] = items;
        });
      })).then(function () { if (generation === self.generation) return self.render(); });
    }
    while (c.lastChild !== this.spacer) c.removeChild(c.lastChild);
    var fragment = document.createDocumentFragment();
    for (var r = first; r < last; r++) {
      var item = this.blocks[Math.floor(r / BLOCK)][r % BLOCK];
      if (!item) continue;
      var row = this.draw(item);
      row.style.top = r * this.rowHeight + 'px';
      fragment.appendChild(row);
    }
    c.appendChild(fragment);
    VornakTranscript.keepWidth(c);
    return Promise.resolve();
  };

  BlockList.prototype.reveal = function (r) {
    var top = r * this.rowHeight, c = this.container;
    if (top < c.scrollTop || top + this.rowHeight > c.scrollTop + c.clientHeight) c.scrollTop = top - c.clientHeight / 3;
  };

  // ---- the transcript ------------------------------------------------

  function Transcript(container, search, countLabel, rowHeight, info, onSelect) {
    var self = this;
    this.onSelect = onSelect;
    this.countLabel = countLabel;
    this.info = info;
    this.selected = -1;
    this.linked = {};
    this.query = '';
    this.shown = info.transcript.lines;
    this.list = new BlockList(container, rowHeight, function (from) {
      return api('rows', { q: self.query, from: from, count: BLOCK }).then(function (r) { return r.items; });
    }, function (item) { return self.row(item); });
    VornakTranscript.bindRows(this, container, search);
    this.filter('');
  }

  Transcript.prototype.row = function (item) {
    var row = document.createElement('div');
    row.className = 'row ' + (item.head !== undefined ? 'tx' : 'byte') + (item.tx === this.selected ? ' selected' : '') +
      (this.linked[item.tx] ? ' linked' : '');
    row.setAttribute('data-tx', item.tx);
    row.textContent = item.head !== undefined ? item.head + item.tail : VornakTranscript.dataIndent + item.data;
    return row;
  };

  // The server searches; the list then pages through what it kept.
  Transcript.prototype.filter = function (text) {
    var self = this, q = text.trim().toLowerCase();
    return api('rows', { q: q, from: 0, count: BLOCK }).then(function (r) {
      self.query = r.query;
      self.shown = r.shown;
      self.list.reset(r.rows);
      self.list.blocks[0] = r.items;
      self.list.container.scrollTop = 0;
      var noun = self.info.transcript.format === 'transcript' ? ' transactions' : ' rows';
      self.countLabel.textContent = (r.shown === r.lines ? '' : r.shown + ' of ') + r.lines + noun;
      return self.list.render();
    });
  };

  Transcript.prototype.render = function () { return this.list.render(); };

  Transcript.prototype.apply = function (sel, centre) {
    if (sel.row < 0) return Promise.resolve();
    this.selected = sel.row;
    this.linked = {};
    if (sel.display >= 0 && !centre) this.list.reveal(sel.display);
    this.onSelect({ transaction: sel.row, firstFrame: sel.firstFrame, frameCount: sel.frameCount,
                    start: sel.start, end: sel.end, rf: sel.rf }, centre);
    return this.render();
  };

  Transcript.prototype.select = function (row, centre) {
    var self = this;
    return api('select', { row: row, q: this.query }).then(function (sel) { return self.apply(sel, centre); });
  };

  // A frame clicked on the waveform: the row that holds it.
  Transcript.prototype.pickFrame = function (frame) {
    var self = this;
    return api('frame', { frame: frame, q: this.query }).then(function (sel) { return self.apply(sel, false); });
  };

  // A packet: its first row selected, its frames in the middle of the view.
  Transcript.prototype.packet = function (packet) {
    var self = this;
    return api('packet', { packet: packet, q: this.query }).then(function (sel) {
      if (sel.row < 0) return false;
      if (sel.display >= 0) self.list.reveal(sel.display);
      sel.start = sel.start !== undefined ? sel.start : 0;
      self.apply(sel, true);
      return true;
    });
  };

  Transcript.prototype.highlight = function (rows, display) {
    this.selected = -1;
    this.linked = {};
    for (var i = 0; i < rows.length; i++) this.linked[rows[i]] = true;
    if (display >= 0) this.list.reveal(display);
    return this.render();
  };

  Transcript.prototype.state = function () {
    var rows = [];
    this.list.container.querySelectorAll('.row').forEach(function (row) {
      rows.push({ tx: Number(row.getAttribute('data-tx')), text: row.textContent,
                  selected: row.classList.contains('selected'), linked: row.classList.contains('linked') });
    });
    return { lines: this.info.transcript.lines, shown: this.shown, rows: this.list.total, selected: this.selected,
             linked: Object.keys(this.linked).map(Number), query: this.query, rendered: rows };
  };

  // ---- the RF list ---------------------------------------------------

  function RfList(container, rowHeight, info, onPick) {
    var self = this, s = info.summary;
    this.marked = {};
    this.count = s.rfFrames;
    this.list = new BlockList(container, rowHeight, function (from) {
      return api('rf', { from: from, count: BLOCK }).then(function (r) { return r.items; });
    }, function (item) {
      var row = document.createElement('div');
      row.className = 'row ' + (item.received ? 'rx' : 'sent') + (item.errors.length ? ' error' : '') +
        (self.marked[item.frame] ? ' selected' : '');
      row.setAttribute('data-rf', item.frame);
      row.textContent = L.rfLine({ seconds: (item.start - s.trigger) / s.sampleRate, received: item.received ? 1 : 0,
                                   protocol: item.protocol, bytes: item.bytes, summary: item.summary,
                                   errors: item.errors });
      return row;
    });
    this.list.reset(this.count);
    container.addEventListener('click', function (event) {
      var row = event.target.closest('.row');
      if (row) onPick(Number(row.getAttribute('data-rf')));
    });
    this.list.render();
  }

  RfList.prototype.mark = function (frames) {
    this.marked = {};
    for (var i = 0; i < frames.length; i++) this.marked[frames[i]] = true;
    if (frames.length) this.list.reveal(frames[0]);
    this.list.render();
  };

  RfList.prototype.state = function () {
    var rows = [];
    this.list.container.querySelectorAll('.row').forEach(function (row) {
      rows.push({ frame: Number(row.getAttribute('data-rf')), text: row.textContent,
                  marked: row.classList.contains('selected') });
    });
    return { frames: this.count, marked: Object.keys(this.marked).map(Number), rendered: rows };
  };

  // ---- the page --------------------------------------------------------

  function show(page) {
    api('summary').then(function (info) { start(page, info); }).catch(function (e) {
      page.fail('The view could not be shown: ' + e);
      throw e;
    });
  }

  function start(page, info) {
    var empty = { summary: info.summary, strings: [], lists: [], frameBase: 0, rfBase: 0,
                  lanes: info.lanes.map(function (l) { return { line: l.line, name: l.name, initial: 0 }; }),
                  frames: { columns: '' }, markers: [], rf: { columns: '' } };
    var source = new WindowSource(null, page.buildModel, info);
    var first = source.decorate(page.buildModel(empty));
    first.window = { start: 0, end: info.end, width: 1 };
    page.buildPage(first, 0);
    var transcript = null, rfList = null;
    var lists = { markRf: null, transcript: null, findings: null };
    var wave = new W.Waveform(first, document.getElementById('wave'), function (frame) {
      if (transcript) transcript.pickFrame(frame);
    });
    source.wave = wave;
    function markRf(frames) {
      wave.rfMarked = {};
      frames.forEach(function (f) { wave.rfMarked[f] = true; });
      if (rfList) rfList.mark(frames);
    }
    function pickRf(f) {
      api('pick-rf', { frame: f, q: transcript.query }).then(function (r) {
        if (r.frame < 0) return;
        wave.selection = null;
        markRf([f]);
        wave.setRange(L.centreOn(r.start, r.end, 0.4, wave.limits));
        transcript.highlight(r.rows, r.display);
      });
    }
    // The transcript and the RF frames, once the server has gathered them.
    function late(ready) {
      info = ready;
      source.info = ready;
      transcript = new Transcript(document.getElementById('rows'), document.getElementById('search'),
                                  document.getElementById('search-count'), page.rowHeight, ready, function (sel, centre) {
        wave.selection = sel;
        if (centre && sel.frameCount > 0) wave.setRange(L.centreOn(sel.start, sel.end, 0.4, wave.limits));
        markRf(sel.rf || []);
        wave.request();
      });
      var rfFact = document.querySelector('dd[data-fact="RF frames"]');
      if (rfFact) rfFact.textContent = String(ready.summary.rfFrames);
      if (ready.summary.rfFrames) {
        page.buildRfPanel(document.getElementById('panels'), ready.summary.rfFrames);
        rfList = new RfList(document.getElementById('rf-rows'), page.rowHeight, ready, pickRf);
      }
      wave.model.rfShown = ready.summary.rfFrames > 0;
      // The findings come with the transcript, each with the rows it lights.
      wave.model.findings = ready.findings || [];
      wave.model.verdict = ready.verdict || '';
      lists.markRf = markRf;
      lists.transcript = transcript;
      var onFinding = function (i) { page.pickFinding(wave, lists, i, wave.model.findings[i].rows || []); };
      wave.onPickFinding = onFinding;
      page.buildFindingsPanel(document.getElementById('vornak'), wave.model);
      if (wave.model.findings.length)
        lists.findings = new VornakFindingList(wave.model, document.getElementById('findings-rows'), onFinding);
      wave.layout();
      wave.resize();
    }
    function poll() {
      api('summary').then(function (now) {
        if (now.failed) page.fail('The transcript could not be gathered: ' + now.failed);
        else if (now.ready) late(now);
        else setTimeout(poll, 250);
      });
    }
    document.getElementById('search-count').textContent = 'gathering the transcript and the RF frames\u2026';
    wave.onPickRf = pickRf;
    var rangeLabel = document.getElementById('range');
    wave.onRange = function () { rangeLabel.textContent = page.rangeText(wave); };
    W.bind(wave, document.getElementById('tooltip'));
    page.bindGoto(wave, function (text) {
      if (!/^\d+$/.test(text) || !transcript) return false;
      transcript.packet(Number(text)).then(function (found) {
        if (!found) document.getElementById('goto').classList.add('bad');
      });
      return true;
    });
    wave.source = source;
    wave.resize();
    wave.fit();
    if (info.ready) late(info); else poll();

    // Read-only state for the browser tests; test-hooks:begin (left out of installed builds)
    window.vornakView = {
      served: true,
      ready: function () { return transcript !== null; },
      visibleRange: function () {
        var r = wave.range;
        return { start: r.start, end: r.end, startSeconds: W.secondsOf(wave.model, r.start),
                 endSeconds: W.secondsOf(wave.model, r.end) };
      },
      renderCount: function () { return wave.renders; },
      // The data drawn is that of the range in view, and nothing is asked.
      settled: function () { return !source.busy && wave.current(); },
      latencies: function () { return wave.latencies.slice(); },
      laneModes: function () {
        return wave.model.lanes.map(function (l) { return l.columns ? 'columns' : 'edges'; });
      },
      edgesDrawn: function () { return wave.model.lanes.map(function (l) { return l.edges.length; }); },
      bubbles: function () {
        var out = {};
        Object.keys(wave.drawn).forEach(function (line) {
          out[line] = Object.keys(wave.drawn[line]).filter(function (f) { return wave.drawn[line][f]; }).length;
        });
        return out;
      },
      bubbleText: function (frame, line) {
        var lane = wave.drawn[line];
        return lane && Object.prototype.hasOwnProperty.call(lane, frame) ? lane[frame] : null;
      },
      xOfSample: function (sample) { return wave.xOf(sample); },
      ticks: function () { return (wave.ticks || []).map(function (t) { return t.label; }); },
      plotLeft: function () { return W.gutter; },
      selection: function () { return wave.selection ? Object.assign({}, wave.selection) : null; },
      transcript: function () { return transcript ? transcript.state() : null; },
      rfMarked: function () { return Object.keys(wave.rfMarked).map(Number); },
      rfList: function () { return rfList ? rfList.state() : null; },
      findings: function () { return (wave.model.findings || []).slice(); },
      findingsDrawn: function () { return wave.findingsDrawn.slice(); },
      findingMarked: function () { return wave.findingMarked; },
      findingList: function () { return lists.findings ? lists.findings.state() : null; },
      info: function () { return info; },
    };
    // test-hooks:end
  }

  return { show: show };
})();
