// The transcript under the waveform: the export's lines, one row per
// transaction with its data-byte rows under it; and beside it the list of
// RF frames. Only the rows scrolled into view exist in the page, so a
// million lines stay quick.
var VornakTranscript = (function () {
  'use strict';
  var L = VornakLogic;
  // A data-byte line: its text starts under the transaction's summary.
  var DATA_INDENT = new Array(66).join(' ') + ' * ';
  var OVERSCAN = 8;

  function Transcript(model, container, search, countLabel, rowHeight, onSelect) {
    this.model = model;
    this.t = model.transcript;
    this.strings = model.strings;
    this.container = container;
    this.spacer = container.firstChild;
    this.countLabel = countLabel;
    this.rowHeight = rowHeight;
    this.onSelect = onSelect;
    this.selected = -1;
    this.linked = {}; // rows lit for an RF frame they carried
    this.query = '';
    this.lower = null;
    var all = new Int32Array(this.t.heads.length);
    for (var i = 0; i < all.length; i++) all[i] = i;
    this.show(all);

    var self = this;
    container.addEventListener('scroll', function () { self.render(); });
    bindRows(this, container, search);
  }

  // A click on a row selects its transaction; typing in the search box
  // filters, once the typing pauses. Both views' transcripts take these.
  function bindRows(transcript, container, search) {
    container.addEventListener('click', function (event) {
      var row = event.target.closest('.row');
      if (row) transcript.select(Number(row.getAttribute('data-tx')), true);
    });
    var timer = null;
    search.addEventListener('input', function () {
      clearTimeout(timer);
      timer = setTimeout(function () { transcript.filter(search.value); }, 120);
    });
  }

  Transcript.prototype.line = function (tx) { return this.t.heads[tx] + this.strings[this.t.tails[tx]]; };
  Transcript.prototype.dataLine = function (tx, k) {
    return DATA_INDENT + this.strings[this.t.data[this.t.dataStart[tx] + k]];
  };

  // Shows the given transactions, each with its data rows.
  Transcript.prototype.show = function (shown) {
    this.shown = shown;
    this.rowStart = new Float64Array(shown.length + 1);
    for (var i = 0; i < shown.length; i++) this.rowStart[i + 1] = this.rowStart[i] + 1 + this.t.dataCount[shown[i]];
    this.spacer.style.height = this.rowCount() * this.rowHeight + 'px';
    var total = this.t.heads.length;
    var noun = this.t.format === 'transcript' ? ' transactions' : ' rows';
    this.countLabel.textContent = (shown.length === total ? '' : shown.length + ' of ') + total + noun;
    this.render();
  };

  Transcript.prototype.rowCount = function () { return this.rowStart[this.shown.length]; };

  Transcript.prototype.render = function () {
    var c = this.container;
    while (c.lastChild !== this.spacer) c.removeChild(c.lastChild);
    var first = Math.max(0, Math.floor(c.scrollTop / this.rowHeight) - OVERSCAN);
    var last = Math.min(this.rowCount(), Math.ceil((c.scrollTop + c.clientHeight) / this.rowHeight) + OVERSCAN);
    var i = Math.max(0, upperBound(this.rowStart, first) - 1);
    var fragment = document.createDocumentFragment();
    for (var r = first; r < last; r++) {
      while (this.rowStart[i + 1] <= r) i++;
      var tx = this.shown[i], k = r - this.rowStart[i] - 1;
      var row = document.createElement('div');
      row.className = 'row ' + (k < 0 ? 'tx' : 'byte') + (tx === this.selected ? ' selected' : '') +
        (this.linked[tx] ? ' linked' : '');
      row.setAttribute('data-tx', tx);
      row.style.top = r * this.rowHeight + 'px';
      row.textContent = k < 0 ? this.line(tx) : this.dataLine(tx, k);
      fragment.appendChild(row);
    }
    c.appendChild(fragment);
    keepWidth(c);
  };

  // Case-insensitive text search over every line of a transaction; a match
  // keeps the whole transaction.
  Transcript.prototype.filter = function (text) {
    var q = text.trim().toLowerCase();
    this.query = q;
    var n = this.t.heads.length;
    if (!q) {
      var all = new Int32Array(n);
      for (var a = 0; a < n; a++) all[a] = a;
      this.show(all);
      return;
    }
    var strings = this.strings;
    if (!this.lower) this.lower = strings.map(function (s) { return s.toLowerCase(); });
    var hit = new Int8Array(strings.length); // 0 unknown, 1 match, 2 none
    var lower = this.lower;
    function matches(index) {
      if (!hit[index]) hit[index] = lower[index].indexOf(q) >= 0 ? 1 : 2;
      return hit[index] === 1;
    }
    var t = this.t, kept = [];
    for (var tx = 0; tx < n; tx++) {
      var found = t.heads[tx].toLowerCase().indexOf(q) >= 0 || matches(t.tails[tx]);
      for (var k = 0; !found && k < t.dataCount[tx]; k++) found = matches(t.data[t.dataStart[tx] + k]);
      if (found) kept.push(tx);
    }
    this.container.scrollTop = 0;
    this.show(Int32Array.from(kept));
  };

  Transcript.prototype.selection = function (tx) {
    var first = this.t.first[tx], count = this.t.frames[tx], m = this.model;
    return { transaction: tx, firstFrame: first, frameCount: count, start: count ? m.starts[first] : 0,
             end: count ? m.ends[first + count - 1] + 1 : 0 };
  };

  Transcript.prototype.select = function (tx, centre) {
    if (!(tx >= 0 && tx < this.t.heads.length)) return;
    this.selected = tx;
    this.linked = {};
    this.onSelect(this.selection(tx), centre);
    this.render();
  };

  // Rows lit in place of a selection; the first scrolled into view.
  Transcript.prototype.highlight = function (rows) {
    this.selected = -1;
    this.linked = {};
    for (var i = 0; i < rows.length; i++) this.linked[rows[i]] = true;
    if (rows.length) this.reveal(rows[0]);
    this.render();
  };

  // Scrolls a row into view, when the search shows it.
  Transcript.prototype.reveal = function (tx) {
    var at = L.lowerBound(this.shown, tx);
    if (this.shown[at] !== tx) return;
    var top = this.rowStart[at] * this.rowHeight, c = this.container;
    if (top < c.scrollTop || top + this.rowHeight > c.scrollTop + c.clientHeight) c.scrollTop = top - c.clientHeight / 3;
  };

  // A click on the waveform: the transaction that holds the frame, scrolled
  // into view when the search shows it.
  Transcript.prototype.pickFrame = function (frame) {
    var tx = upperBound(this.t.first, frame) - 1;
    while (tx >= 0 && this.t.frames[tx] === 0) tx--;
    if (tx < 0 || frame >= this.t.first[tx] + this.t.frames[tx]) return;
    this.reveal(tx);
    this.select(tx, false);
  };

  Transcript.prototype.state = function () {
    var rows = [];
    this.container.querySelectorAll('.row').forEach(function (row) {
      rows.push({ tx: Number(row.getAttribute('data-tx')), text: row.textContent,
                  selected: row.classList.contains('selected'), linked: row.classList.contains('linked') });
    });
    return { lines: this.t.heads.length, shown: this.shown.length, rows: this.rowCount(), selected: this.selected,
             linked: Object.keys(this.linked).map(Number), query: this.query, rendered: rows };
  };

  function upperBound(array, x) {
    var lo = 0, hi = array.length;
    while (lo < hi) {
      var mid = (lo + hi) >>> 1;
      if (array[mid] <= x) lo = mid + 1; else hi = mid;
    }
    return lo;
  }

  // The rows are placed one by one, so a list scrolls sideways only as far
  // as the rows in view reach: the spacer keeps the width of the widest row
  // seen, so that a long RF or FIFO text scrolls to its end and the list
  // keeps that width as it scrolls down; a row's whole text is its tooltip.
  function keepWidth(container) {
    var spacer = container.firstChild, widest = spacer.offsetWidth;
    for (var row = spacer.nextSibling; row; row = row.nextSibling) {
      row.title = row.textContent;
      widest = Math.max(widest, row.offsetWidth);
    }
    if (widest > spacer.offsetWidth) spacer.style.width = widest + 'px';
  }

  Transcript.dataIndent = DATA_INDENT;
  Transcript.bindRows = bindRows;
  Transcript.keepWidth = keepWidth;
  return Transcript;
})();

// The RF frames, one row each in the columns of `vornak rf`; a click picks
// the frame.
var VornakRfList = (function () {
  'use strict';
  var L = VornakLogic;
  var OVERSCAN = 8;

  function RfList(model, container, rowHeight, onPick) {
    this.model = model;
    this.rf = model.rf;
    this.container = container;
    this.spacer = container.firstChild;
    this.rowHeight = rowHeight;
    this.marked = {};
    this.spacer.style.height = this.rf.starts.length * rowHeight + 'px';
    var self = this;
    container.addEventListener('scroll', function () { self.render(); });
    container.addEventListener('click', function (event) {
      var row = event.target.closest('.row');
      if (row) onPick(Number(row.getAttribute('data-rf')));
    });
    this.render();
  }

  RfList.prototype.line = function (f) {
    var rf = this.rf, m = this.model;
    return L.rfLine({ seconds: (rf.starts[f] - m.summary.trigger) / m.summary.sampleRate, received: rf.received[f],
                      protocol: m.strings[rf.protocol[f]], bytes: m.strings[rf.bytes[f]],
                      summary: m.strings[rf.summary[f]], errors: rf.errorNames(f) });
  };

  RfList.prototype.render = function () {
    var c = this.container, n = this.rf.starts.length;
    while (c.lastChild !== this.spacer) c.removeChild(c.lastChild);
    var first = Math.max(0, Math.floor(c.scrollTop / this.rowHeight) - OVERSCAN);
    var last = Math.min(n, Math.ceil((c.scrollTop + c.clientHeight) / this.rowHeight) + OVERSCAN);
    var fragment = document.createDocumentFragment();
    for (var f = first; f < last; f++) {
      var row = document.createElement('div');
      row.className = 'row ' + (this.rf.received[f] ? 'rx' : 'sent') + (this.rf.errorCount(f) ? ' error' : '') +
        (this.marked[f] ? ' selected' : '');
      row.setAttribute('data-rf', f);
      row.style.top = f * this.rowHeight + 'px';
      row.textContent = this.line(f);
      fragment.appendChild(row);
    }
    c.appendChild(fragment);
    VornakTranscript.keepWidth(c);
  };

  // Lights the frames, the first scrolled into view.
  RfList.prototype.mark = function (frames) {
    this.marked = {};
    for (var i = 0; i < frames.length; i++) this.marked[frames[i]] = true;
    if (frames.length) {
      var top = frames[0] * this.rowHeight, c = this.container;
      if (top < c.scrollTop || top + this.rowHeight > c.scrollTop + c.clientHeight) c.scrollTop = top - c.clientHeight / 3;
    }
    this.render();
  };

  RfList.prototype.state = function () {
    var rows = [];
    this.container.querySelectorAll('.row').forEach(function (row) {
      rows.push({ frame: Number(row.getAttribute('data-rf')), text: row.textContent,
                  marked: row.classList.contains('selected') });
    });
    return { frames: this.rf.starts.length, marked: Object.keys(this.marked).map(Number), rendered: rows };
  };

  return RfList;
})();

// The findings of the diagnostics, most severe first, one row each; a click
// picks the finding. There are few, so every row is drawn.
var VornakFindingList = (function () {
  'use strict';
  var L = VornakLogic;

  function FindingList(model, container, onPick) {
    this.model = model;
    this.container = container;
    this.marked = -1;
    var self = this;
    container.addEventListener('click', function (event) {
      var row = event.target.closest('.row');
      if (row) onPick(Number(row.getAttribute('data-finding')));
    });
    this.render();
  }

  FindingList.prototype.line = function (i) {
    var f = this.model.findings[i], s = this.model.summary;
    return '[' + f.severity + ', ' + f.certainty + '] ' + f.rule + '  ' +
      L.formatDuration((f.start - s.trigger) / s.sampleRate) + '  ' + f.message;
  };

  FindingList.prototype.render = function () {
    var c = this.container, findings = this.model.findings;
    while (c.firstChild) c.removeChild(c.firstChild);
    for (var i = 0; i < findings.length; i++) {
      var f = findings[i];
      var row = document.createElement('div');
      row.className = 'row ' + (f.certainty === 'hint' ? 'hint' : f.severity) + (this.marked === i ? ' selected' : '');
      row.setAttribute('data-finding', i);
      row.title = 'what to do: ' + f.advice;
      row.textContent = this.line(i);
      c.appendChild(row);
    }
  };

  FindingList.prototype.mark = function (i) {
    this.marked = i;
    this.render();
  };

  FindingList.prototype.state = function () {
    var rows = [];
    this.container.querySelectorAll('.row').forEach(function (row) {
      rows.push({ finding: Number(row.getAttribute('data-finding')), text: row.textContent,
                  marked: row.classList.contains('selected') });
    });
    return { findings: this.model.findings.length, marked: this.marked, rendered: rows };
  };

  return FindingList;
})();
