// The waveform canvas of the report page: lanes, bubbles, markers and the
// RF frames drawn for the visible range only, zoom and pan by wheel, keys
// and drag.
var VornakWaveform = (function () {
  'use strict';
  var L = VornakLogic;

  var GUTTER = 120;      // lane names, left of the plot
  var AXIS_H = 28;
  var BUBBLE_H = 20;     // the band over a data lane that holds its bubbles
  var TRACE_H = 28;
  var LANE_GAP = 10;
  var FONT = '11px ui-monospace, "DejaVu Sans Mono", monospace';
  var ARROW = { 4: 'up', 5: 'down' };
  var ERROR_TYPES = { 1: true, 3: true, 7: true };
  var ERROR_FLAG = 0x80;
  var RF_H = 22;         // the RF lane under the bus lanes
  var ARROWS = ['\u2192', '\u2190']; // sent by the reader, received from the tag
  // Sent and received apart at a glance; errors as the error frames are.
  var RF_STYLE = [{ fill: '#dcf3e6', stroke: '#3a9a66', text: '#10472a' },
                  { fill: '#ece3fa', stroke: '#8a63c9', text: '#3b1f6b' }];
  var RF_ERROR = { fill: '#ffd9d9', stroke: '#d62828', text: '#a00000' };
  var RF_MARK = '#b07800';
  var FINDING_H = 22;    // the findings lane, under the RF lane
  // A finding's colour by its severity; a hint is grey whatever its severity.
  var FINDING_COLOUR = { blocker: '#d62828', major: '#e07b00', minor: '#a08a00', hint: '#7f8fa6' };
  function findingColour(f) { return FINDING_COLOUR[f.certainty === 'hint' ? 'hint' : f.severity]; }

  function fullEnd(model) {
    if (model.fullEnd) return model.fullEnd;
    var end = Math.max(model.summary.sampleCount, 1);
    model.lanes.forEach(function (lane) {
      if (lane.edges.length) end = Math.max(end, lane.edges[lane.edges.length - 1] + 1);
    });
    if (model.ends.length) end = Math.max(end, model.ends[model.ends.length - 1] + 1);
    var rf = model.rf;
    if (rf.maxEnds.length) end = Math.max(end, rf.maxEnds[rf.maxEnds.length - 1] + 1);
    return end;
  }

  function secondsOf(model, sample) { return (sample - model.summary.trigger) / model.summary.sampleRate; }

  // ---- the waveform --------------------------------------------------

  function Waveform(model, canvas, onPick) {
    this.model = model;
    this.canvas = canvas;
    this.ctx = canvas.getContext('2d');
    this.onPick = onPick;
    this.end = fullEnd(model);
    this.limits = { minSpan: 8, maxSpan: this.end * 2, lo: 0, hi: this.end };
    this.range = { start: 0, end: this.end };
    this.selection = null;
    this.renders = 0;
    this.drawn = {};
    this.drawnErrors = {};
    this.markerCounts = { arrows: 0, errors: 0 };
    this.rfMarked = {};
    this.rfDrawn = {};
    this.findingMarked = -1;
    this.findingsDrawn = [];
    this.widths = new Float32Array(model.strings.length).fill(-1);
    this.latencies = [];
    this.layout();
  }

  // The served view's window of data, in place of the one before: drawn at
  // once, wherever the view has moved since it was asked for.
  Waveform.prototype.setModel = function (model) {
    this.model = model;
    this.widths = new Float32Array(model.strings.length).fill(-1);
    this.layout();
  };

  // Whether the data drawn was made for the range and width in view.
  Waveform.prototype.current = function () {
    var w = this.model.window;
    return !w || (w.start === this.range.start && w.end === this.range.end && w.width === Math.round(this.plotWidth()));
  };

  Waveform.prototype.layout = function () {
    var y = AXIS_H;
    this.model.lanes.forEach(function (lane) {
      lane.top = y;
      lane.band = lane.bubbles ? y : -1;
      lane.traceTop = y + (lane.bubbles ? BUBBLE_H + 4 : 0);
      y = lane.traceTop + TRACE_H + LANE_GAP;
    });
    // Only a capture with an RF conversation gets the lane.
    var rfShown = this.model.rfShown !== undefined ? this.model.rfShown : this.model.rf.starts.length > 0;
    this.rfLane = rfShown ? { top: y, height: RF_H } : null;
    if (this.rfLane) y += RF_H + LANE_GAP;
    var findings = this.model.findings || [];
    this.findingLane = findings.length ? { top: y, height: FINDING_H } : null;
    if (this.findingLane) y += FINDING_H + LANE_GAP;
    this.height = y;
  };

  Waveform.prototype.resize = function () {
    var ratio = window.devicePixelRatio || 1;
    this.width = Math.max(this.canvas.parentNode.clientWidth, GUTTER + 100);
    this.canvas.style.width = this.width + 'px';
    this.canvas.style.height = this.height + 'px';
    this.canvas.width = Math.round(this.width * ratio);
    this.canvas.height = Math.round(this.height * ratio);
    this.ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    this.request();
  };

  Waveform.prototype.plotWidth = function () { return this.width - GUTTER; };
  Waveform.prototype.perPixel = function () { return (this.range.end - this.range.start) / this.plotWidth(); };
  Waveform.prototype.xOf = function (sample) { return GUTTER + (sample - this.range.start) / this.perPixel(); };
  Waveform.prototype.sampleAt = function (x) { return this.range.start + (x - GUTTER) * this.perPixel(); };

  Waveform.prototype.request = function () {
    // Served: drawn when the data for the new range comes.
    if (this.source) {
      this.source.want();
      return;
    }
    if (this.pending) return;
    this.pending = true;
    var self = this;
    window.requestAnimationFrame(function () {
      self.pending = false;
      self.draw();
    });
  };

  Waveform.prototype.setRange = function (range) {
    this.range = L.clampRange(range.start, range.end, this.limits);
    this.rangeAt = performance.now();
    this.request();
    if (this.onRange) this.onRange();
  };
  Waveform.prototype.fit = function () { this.setRange({ start: 0, end: this.end }); };
  Waveform.prototype.zoom = function (factor, anchor) {
    if (anchor === undefined) anchor = (this.range.start + this.range.end) / 2;
    this.setRange(L.zoomAround(this.range, factor, anchor, this.limits));
  };

  Waveform.prototype.textWidth = function (index) {
    if (this.widths[index] < 0) this.widths[index] = this.ctx.measureText(this.model.strings[index]).width;
    return this.widths[index];
  };

  Waveform.prototype.draw = function () {
    var ctx = this.ctx;
    ctx.clearRect(0, 0, this.width, this.height);
    ctx.font = FONT;
    ctx.textBaseline = 'middle';
    this.drawn = {};
    this.drawnErrors = {};
    this.markerCounts = { arrows: 0, errors: 0 };
    this.rfDrawn = {};
    this.drawAxis();
    ctx.save();
    ctx.beginPath();
    ctx.rect(GUTTER, 0, this.plotWidth(), this.height);
    ctx.clip();
    this.drawSelection();
    var self = this;
    this.model.lanes.forEach(function (lane) {
      self.drawTrace(lane);
      if (lane.bubbles) self.drawBubbles(lane);
      lane.markers.forEach(function (group) { self.drawMarkers(lane, group); });
    });
    if (this.rfLane) this.drawRf();
    if (this.findingLane) this.drawFindings();
    ctx.restore();
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, GUTTER, this.height);
    this.model.lanes.forEach(function (lane) { self.drawLabel(lane); });
    if (this.rfLane) this.drawRfLabel();
    if (this.findingLane) this.drawLaneLabel(this.findingLane, 'Findings', 'vornak check');
    this.renders++;
    // How long a step of zoom or pan took to show, for the served view's test.
    if (this.rangeAt !== undefined && this.current()) {
      this.latencies.push(performance.now() - this.rangeAt);
      this.rangeAt = undefined;
    }
  };

  Waveform.prototype.drawAxis = function () {
    var ctx = this.ctx, model = this.model;
    var ticks = L.axisTicks(secondsOf(model, this.range.start), secondsOf(model, this.range.end), this.plotWidth(), 90);
    this.ticks = ticks;
    ctx.fillStyle = '#f4f6fa';
    ctx.fillRect(GUTTER, 0, this.plotWidth(), AXIS_H - 4);
    ctx.fillStyle = '#33404f';
    ctx.textAlign = 'left';
    ticks.forEach(function (tick) {
      var x = GUTTER + tick.x;
      ctx.fillStyle = '#e3e7ee';
      ctx.fillRect(Math.round(x), AXIS_H - 4, 1, this.height - AXIS_H + 4);
      ctx.fillStyle = '#33404f';
      ctx.fillRect(Math.round(x), AXIS_H - 10, 1, 6);
      ctx.fillText(tick.label, x + 3, 9);
    }, this);
    var trigger = this.xOf(model.summary.trigger);
    if (trigger >= GUTTER && trigger <= this.width) {
      ctx.fillStyle = '#c07000';
      ctx.fillRect(Math.round(trigger), 0, 1, this.height);
      ctx.fillText('T', trigger + 3, AXIS_H - 8);
    }
  };

  Waveform.prototype.drawLabel = function (lane) {
    var ctx = this.ctx;
    ctx.textAlign = 'left';
    ctx.fillStyle = '#1b2633';
    ctx.font = 'bold ' + FONT;
    ctx.fillText(lane.line, 8, lane.traceTop + TRACE_H / 2 - 6);
    ctx.font = FONT;
    ctx.fillStyle = '#66717e';
    ctx.fillText(lane.name, 8, lane.traceTop + TRACE_H / 2 + 8);
  };

  Waveform.prototype.drawRfLabel = function () {
    this.drawLaneLabel(this.rfLane, 'RF', ARROWS[0] + ' reader ' + ARROWS[1] + ' tag');
  };

  Waveform.prototype.drawLaneLabel = function (lane, name, note) {
    var ctx = this.ctx, mid = lane.top + lane.height / 2;
    ctx.textAlign = 'left';
    ctx.fillStyle = '#1b2633';
    ctx.font = 'bold ' + FONT;
    ctx.fillText(name, 8, mid - 6);
    ctx.font = FONT;
    ctx.fillStyle = '#66717e';
    ctx.fillText(note, 8, mid + 8);
  };

  // Each finding a flag at its first evidence, its rule beside it where
  // there is room, and a line down the lanes above to where it shows.
  Waveform.prototype.drawFindings = function () {
    var ctx = this.ctx, lane = this.findingLane, findings = this.model.findings;
    this.findingsDrawn = [];
    var taken = -Infinity;
    for (var i = 0; i < findings.length; i++) {
      var f = findings[i], x = this.xOf(f.start);
      if (x < GUTTER - 8 || x > this.width + 8) continue;
      var colour = findingColour(f), marked = this.findingMarked === i;
      ctx.fillStyle = colour;
      ctx.globalAlpha = marked ? 0.9 : 0.35;
      ctx.fillRect(Math.round(x), AXIS_H - 4, marked ? 2 : 1, lane.top - AXIS_H + 4);
      ctx.globalAlpha = 1;
      // A thread from its first evidence to its last, a flag at each.
      var x1 = Math.max(this.xOf(f.end), x + 6), mid = lane.top + lane.height / 2;
      ctx.fillRect(x, mid - 1, x1 - x, 2);
      var marks = f.marks || [f.start];
      for (var m = 0; m < marks.length; m++) ctx.fillRect(this.xOf(marks[m]) - 3, lane.top + 4, 6, lane.height - 8);
      if (marked) {
        ctx.strokeStyle = RF_MARK;
        ctx.lineWidth = 2.5;
        ctx.strokeRect(x - 1, lane.top + 3, x1 - x + 2, lane.height - 6);
        ctx.lineWidth = 1;
      }
      this.findingsDrawn.push(i);
      // Rule names side by side only where they do not overlap.
      var w = ctx.measureText(f.rule).width;
      if (x1 + 4 > taken && x1 + 4 + w < this.width) {
        ctx.fillStyle = colour;
        ctx.textAlign = 'left';
        ctx.fillText(f.rule, x1 + 4, lane.top + lane.height / 2 + 0.5);
        taken = x1 + 8 + w;
      }
    }
  };

  Waveform.prototype.drawSelection = function () {
    var sel = this.selection;
    if (!sel || sel.frameCount === 0) return;
    var x0 = Math.max(this.xOf(sel.start), GUTTER);
    var x1 = Math.min(this.xOf(sel.end), this.width);
    if (x1 < GUTTER || x0 > this.width) return;
    this.ctx.fillStyle = 'rgba(255, 196, 0, 0.28)';
    this.ctx.fillRect(x0 - 1, AXIS_H - 4, Math.max(x1 - x0, 1) + 2, this.height - AXIS_H + 4);
  };

  // One clipped polyline while edges are far apart, else one column per pixel.
  Waveform.prototype.drawTrace = function (lane) {
    var ctx = this.ctx, edges = lane.edges;
    var yHigh = lane.traceTop + 3, yLow = lane.traceTop + TRACE_H - 3;
    var s0 = this.range.start, s1 = this.range.end;
    var i0 = L.lowerBound(edges, s0), i1 = L.lowerBound(edges, s1);
    var level = lane.initial ^ (i0 & 1);
    ctx.strokeStyle = '#1f4e9c';
    ctx.fillStyle = '#1f4e9c';
    ctx.lineWidth = 1.5;
    if (lane.columns) {
      var self = this;
      this.eachColumn(lane.columns, function (code, x, w) {
        if (code === '0' || code === '1') {
          ctx.fillRect(x, (code === '1' ? yHigh : yLow) - 0.75, w, 1.5);
        } else {
          ctx.fillStyle = code === '3' ? '#7f9ccc' : '#1f4e9c';
          ctx.fillRect(x, yHigh, w, yLow - yHigh);
          ctx.fillStyle = '#1f4e9c';
        }
      });
      return;
    }
    if (L.edgeDetail(i1 - i0, this.plotWidth()) === 'edges') {
      ctx.beginPath();
      var y = level ? yHigh : yLow;
      ctx.moveTo(GUTTER, y);
      for (var i = i0; i < i1; i++) {
        var x = this.xOf(edges[i]);
        ctx.lineTo(x, y);
        level ^= 1;
        y = level ? yHigh : yLow;
        ctx.lineTo(x, y);
      }
      ctx.lineTo(this.width, y);
      ctx.stroke();
      return;
    }
    var per = this.perPixel(), w = this.plotWidth(), at = i0;
    for (var c = 0; c < w; c++) {
      var next = L.lowerBound(edges, s0 + (c + 1) * per);
      if (next - at === 0) {
        ctx.fillRect(GUTTER + c, (level ? yHigh : yLow) - 0.75, 1, 1.5);
      } else {
        ctx.fillStyle = next - at > 1 ? '#7f9ccc' : '#1f4e9c';
        ctx.fillRect(GUTTER + c, yHigh, 1, yLow - yHigh);
        ctx.fillStyle = '#1f4e9c';
        level ^= (next - at) & 1;
      }
      at = next;
    }
  };

  // The served view's pixel columns, each where its samples lie in view.
  Waveform.prototype.eachColumn = function (codes, fn) {
    var w = this.model.window, per = (w.end - w.start) / w.width;
    for (var c = 0; c < codes.length; c++) {
      var x0 = this.xOf(w.start + c * per), x1 = this.xOf(w.start + (c + 1) * per);
      if (x1 < GUTTER || x0 > this.width) continue;
      fn(codes[c], Math.floor(x0), Math.max(1, Math.floor(x1) - Math.floor(x0)));
    }
  };

  Waveform.prototype.drawBubbles = function (lane) {
    var model = this.model, ctx = this.ctx;
    if (model.frameColumns) {
      var top0 = lane.band;
      this.eachColumn(model.frameColumns, function (code, x, w) {
        if (code === '0') return;
        ctx.fillStyle = code === '2' ? '#e04848' : '#9db7e6';
        ctx.fillRect(x, top0 + 3, w, BUBBLE_H - 6);
      });
      return;
    }
    var s0 = this.range.start, s1 = this.range.end;
    var f0 = L.lowerBound(model.ends, s0), f1 = L.lowerBound(model.starts, s1);
    var top = lane.band, h = BUBBLE_H;
    if (L.frameDetail(f1 - f0, this.plotWidth()) === 'density') {
      var per = this.perPixel(), w = this.plotWidth();
      for (var c = 0; c < w; c++) {
        var a = L.lowerBound(model.ends, s0 + c * per), b = L.lowerBound(model.starts, s0 + (c + 1) * per);
        if (b <= a) continue;
        ctx.fillStyle = model.errorsBefore[b] > model.errorsBefore[a] ? '#e04848' : '#9db7e6';
        ctx.fillRect(GUTTER + c, top + 3, 1, h - 6);
      }
      return;
    }
    var drawn = this.drawn[lane.line] = {}, base = model.frameBase || 0;
    for (var f = f0; f < f1; f++) {
      var error = (model.flags[f] & ERROR_FLAG) !== 0;
      var x0 = Math.max(this.xOf(model.starts[f]), GUTTER - 2);
      var x1 = Math.min(this.xOf(model.ends[f] + 1), this.width + 2);
      var bw = Math.max(x1 - x0, 1);
      ctx.fillStyle = error ? '#ffd9d9' : '#dde8fb';
      ctx.strokeStyle = error ? '#d62828' : '#6f8fd0';
      ctx.lineWidth = 1;
      roundRect(ctx, x0 + 0.5, top + 0.5, bw - 1, h - 1, Math.min(6, bw / 2));
      if (error) this.drawnErrors[base + f] = true;
      var list = model.lists[lane.bubbles[f]] || []; // none yet, in a served view
      var widths = list.map(this.textWidth, this);
      var pick = L.fitIndex(widths, Math.min(x1, this.width) - Math.max(x0, GUTTER) - 8);
      var text = pick < 0 ? '' : model.strings[list[pick]];
      drawn[base + f] = text;
      if (!text) continue;
      ctx.fillStyle = error ? '#a00000' : '#13305f';
      ctx.textAlign = 'center';
      ctx.fillText(text, (Math.max(x0, GUTTER) + Math.min(x1, this.width)) / 2, top + h / 2 + 0.5);
    }
  };

  // Each frame a box with its arrow and summary while frames are a few
  // pixels wide; closer than that, one column per pixel, as the bubbles do.
  Waveform.prototype.drawRf = function () {
    var rf = this.model.rf, ctx = this.ctx, top = this.rfLane.top;
    var s0 = this.range.start, s1 = this.range.end, base = this.model.rfBase || 0;
    if (rf.columns) {
      // Sent, received, both, or an error among them.
      var fills = { 1: RF_STYLE[0].stroke, 2: RF_STYLE[1].stroke, 3: '#7f8fa6', 4: RF_ERROR.stroke };
      this.eachColumn(rf.columns, function (code, x, w) {
        if (code === '0') return;
        ctx.fillStyle = fills[code];
        ctx.fillRect(x, top + 3, w, RF_H - 6);
      });
      return;
    }
    var span = L.framesInView(rf.starts, rf.maxEnds, s0, s1);
    if (L.frameDetail(span.last - span.first, this.plotWidth()) === 'density') {
      this.drawRfDensity();
      return;
    }
    for (var i = span.first; i < span.last; i++) {
      if (rf.ends[i] < s0) continue;
      var style = rf.errorCount(i) ? RF_ERROR : RF_STYLE[rf.received[i]];
      var x0 = Math.max(this.xOf(rf.starts[i]), GUTTER - 2);
      var x1 = Math.min(this.xOf(rf.ends[i] + 1), this.width + 2);
      var bw = Math.max(x1 - x0, 1), marked = this.rfMarked[base + i] === true;
      ctx.fillStyle = style.fill;
      ctx.strokeStyle = marked ? RF_MARK : style.stroke;
      ctx.lineWidth = marked ? 2.5 : 1;
      roundRect(ctx, x0 + 0.5, top + 0.5, bw - 1, RF_H - 1, Math.min(6, bw / 2));
      ctx.lineWidth = 1;
      var arrow = ARROWS[rf.received[i]];
      var arrowWidth = ctx.measureText(arrow + ' ').width;
      var room = Math.min(x1, this.width) - Math.max(x0, GUTTER) - 8;
      var pick = L.fitIndex([arrowWidth + this.textWidth(rf.summary[i]), arrowWidth], room);
      var text = pick === 0 ? arrow + ' ' + this.model.strings[rf.summary[i]] : pick === 1 ? arrow : '';
      this.rfDrawn[base + i] = text;
      if (!text) continue;
      ctx.fillStyle = style.text;
      ctx.textAlign = 'center';
      ctx.fillText(text, (Math.max(x0, GUTTER) + Math.min(x1, this.width)) / 2, top + RF_H / 2 + 0.5);
    }
  };

  Waveform.prototype.drawRfDensity = function () {
    var rf = this.model.rf, ctx = this.ctx, top = this.rfLane.top;
    var per = this.perPixel(), w = this.plotWidth(), s0 = this.range.start;
    for (var c = 0; c < w; c++) {
      var a = L.lowerBound(rf.maxEnds, s0 + c * per), b = L.lowerBound(rf.starts, s0 + (c + 1) * per);
      if (b <= a) continue;
      var received = rf.receivedBefore[b] - rf.receivedBefore[a];
      if (rf.errorsBefore[b] > rf.errorsBefore[a]) ctx.fillStyle = RF_ERROR.stroke;
      else if (received === 0 || received === b - a) ctx.fillStyle = RF_STYLE[received ? 1 : 0].stroke;
      else ctx.fillStyle = '#7f8fa6'; // sent and received in one pixel
      ctx.fillRect(GUTTER + c, top + 3, 1, RF_H - 6);
    }
  };

  Waveform.prototype.drawMarkers = function (lane, group) {
    var ctx = this.ctx, samples = group.samples;
    var i0 = L.lowerBound(samples, this.range.start), i1 = L.lowerBound(samples, this.range.end);
    var mid = lane.traceTop + TRACE_H / 2;
    if (ERROR_TYPES[group.type]) {
      // Always shown, at most one square per pixel column.
      ctx.fillStyle = '#d62828';
      var last = -1;
      for (var i = i0; i < i1; i = Math.max(i + 1, L.lowerBound(samples, this.sampleAt(last + 1)))) {
        var x = Math.round(this.xOf(samples[i]));
        last = x;
        ctx.fillRect(x - 4, mid - 4, 8, 8);
        this.markerCounts.errors++;
      }
      return;
    }
    if (!L.showArrows(i1 - i0, this.plotWidth())) return;
    ctx.fillStyle = '#0a8f4a';
    for (var j = i0; j < i1; j++) {
      var mx = this.xOf(samples[j]);
      ctx.beginPath();
      if (ARROW[group.type] === 'up') {
        ctx.moveTo(mx, mid - 5); ctx.lineTo(mx - 4, mid + 3); ctx.lineTo(mx + 4, mid + 3);
      } else if (ARROW[group.type] === 'down') {
        ctx.moveTo(mx, mid + 5); ctx.lineTo(mx - 4, mid - 3); ctx.lineTo(mx + 4, mid - 3);
      } else {
        ctx.arc(mx, mid, 2.5, 0, 2 * Math.PI);
      }
      ctx.fill();
      this.markerCounts.arrows++;
    }
  };

  function roundRect(ctx, x, y, w, h, r) {
    ctx.beginPath();
    ctx.moveTo(x + r, y);
    ctx.arcTo(x + w, y, x + w, y + h, r);
    ctx.arcTo(x + w, y + h, x, y + h, r);
    ctx.arcTo(x, y + h, x, y, r);
    ctx.arcTo(x, y, x + w, y, r);
    ctx.closePath();
    ctx.fill();
    ctx.stroke();
  }

  // The frame under a point, or -1.
  Waveform.prototype.frameAt = function (x) {
    var s = this.sampleAt(x), model = this.model;
    var f = L.lowerBound(model.ends, s - 1);
    return f < model.starts.length && model.starts[f] <= s ? f : -1;
  };

  // The RF frame under a point of the RF lane, or -1; a frame narrower than
  // the pointer is found a few pixels off.
  Waveform.prototype.rfAt = function (x, y) {
    var lane = this.rfLane, rf = this.model.rf;
    if (!lane || y < lane.top || y >= lane.top + RF_H + LANE_GAP) return -1;
    return L.frameNear(rf.starts, rf.ends, rf.maxEnds, this.sampleAt(x), 3 * this.perPixel());
  };

  // The finding under a point of the findings lane, or -1.
  Waveform.prototype.findingAt = function (x, y) {
    var lane = this.findingLane, findings = this.model.findings || [];
    if (!lane || y < lane.top || y >= lane.top + FINDING_H + LANE_GAP) return -1;
    var best = -1, bestDistance = 6;
    for (var i = 0; i < findings.length; i++) {
      var x0 = this.xOf(findings[i].start), x1 = Math.max(this.xOf(findings[i].end), x0 + 6);
      var distance = x < x0 ? x0 - x : x > x1 ? x - x1 : 0;
      if (distance < bestDistance) { best = i; bestDistance = distance; }
    }
    return best;
  };

  Waveform.prototype.laneAt = function (y) {
    var lanes = this.model.lanes;
    for (var i = 0; i < lanes.length; i++) {
      if (y >= lanes[i].top && y < lanes[i].traceTop + TRACE_H + LANE_GAP) return lanes[i];
    }
    return null;
  };

  // ---- interaction ---------------------------------------------------

  function bindWaveform(wave, tooltip) {
    var canvas = wave.canvas, drag = null, pointer = null;
    function local(event) {
      var r = canvas.getBoundingClientRect();
      return { x: event.clientX - r.left, y: event.clientY - r.top };
    }
    canvas.addEventListener('wheel', function (event) {
      event.preventDefault();
      var p = local(event);
      if (p.x < GUTTER) return;
      wave.zoom(Math.exp(event.deltaY * 0.0015), wave.sampleAt(p.x));
    }, { passive: false });
    canvas.addEventListener('mousedown', function (event) {
      var p = local(event);
      drag = { x: p.x, range: wave.range, moved: false };
    });
    window.addEventListener('mousemove', function (event) {
      var p = local(event);
      pointer = p.x >= GUTTER && p.x <= wave.width && p.y >= 0 && p.y <= wave.height ? p : null;
      if (drag) {
        var dx = p.x - drag.x;
        if (Math.abs(dx) > 2) drag.moved = true;
        var shift = dx * (drag.range.end - drag.range.start) / wave.plotWidth();
        if (drag.moved) wave.setRange({ start: drag.range.start - shift, end: drag.range.end - shift });
        tooltip.hidden = true;
        return;
      }
      showTooltip(wave, tooltip, pointer);
    });
    window.addEventListener('mouseup', function (event) {
      if (drag && !drag.moved) {
        var p = local(event), rf = wave.rfAt(p.x, p.y), finding = wave.findingAt(p.x, p.y);
        if (finding >= 0) {
          if (wave.onPickFinding) wave.onPickFinding(finding);
        } else if (rf >= 0) {
          if (wave.onPickRf) wave.onPickRf((wave.model.rfBase || 0) + rf);
        } else if (!wave.rfLane || p.y < wave.rfLane.top) {
          var f = wave.frameAt(p.x);
          if (f >= 0 && wave.onPick) wave.onPick((wave.model.frameBase || 0) + f);
        }
      }
      drag = null;
    });
    canvas.addEventListener('mouseleave', function () { tooltip.hidden = true; });
    window.addEventListener('keydown', function (event) {
      if (event.target && event.target.tagName === 'INPUT') return;
      var anchor = pointer ? wave.sampleAt(pointer.x) : undefined;
      if (event.key === '+' || event.key === '=') wave.zoom(0.5, anchor);
      else if (event.key === '-' || event.key === '_') wave.zoom(2, anchor);
      else return;
      event.preventDefault();
    });
    document.getElementById('fit').addEventListener('click', function () { wave.fit(); });
    document.getElementById('zoom-in').addEventListener('click', function () { wave.zoom(0.5); });
    document.getElementById('zoom-out').addEventListener('click', function () { wave.zoom(2); });
    window.addEventListener('resize', function () { wave.resize(); });
  }

  function rfTooltip(wave, i) {
    var model = wave.model, rf = model.rf, strings = model.strings;
    var errors = rf.errorNames(i);
    var text = ARROWS[rf.received[i]] + ' ' + strings[rf.protocol[i]] + ', RF frame ' + ((model.rfBase || 0) + i) + ' at ' +
      L.formatDuration(secondsOf(model, rf.starts[i])) + '\n' + (strings[rf.bytes[i]] || '(no bytes)') + '\n' +
      strings[rf.summary[i]];
    if (errors.length) text += '\nerror: ' + errors.join(', ');
    return { text: text, error: errors.length > 0 };
  }

  function findingTooltip(wave, i) {
    var f = wave.model.findings[i];
    return '[' + f.severity + ', ' + f.certainty + '] ' + f.rule + ' at ' +
      L.formatDuration(secondsOf(wave.model, f.start)) + '\n' + f.message + '\nwhat to do: ' + f.advice;
  }

  function showTooltip(wave, tooltip, p) {
    var finding = p ? wave.findingAt(p.x, p.y) : -1;
    if (finding >= 0) {
      tooltip.textContent = findingTooltip(wave, finding);
      var f = wave.model.findings[finding];
      tooltip.classList.toggle('error', f.certainty !== 'hint' && f.severity === 'blocker');
      tooltip.hidden = false;
      tooltip.style.left = Math.min(p.x + 14, wave.width - 320) + 'px';
      tooltip.style.top = (p.y + 16) + 'px';
      return;
    }
    var rf = p ? wave.rfAt(p.x, p.y) : -1;
    var lane = p && rf < 0 ? wave.laneAt(p.y) : null;
    var f = lane && lane.bubbles ? wave.frameAt(p.x) : -1;
    if (f < 0 && rf < 0) {
      tooltip.hidden = true;
      return;
    }
    var model = wave.model;
    if (rf >= 0) {
      var shown = rfTooltip(wave, rf);
      tooltip.textContent = shown.text;
      tooltip.classList.toggle('error', shown.error);
    } else {
      var lines = (model.lists[lane.bubbles[f]] || []).map(function (i) { return model.strings[i]; });
      var at = L.formatDuration(secondsOf(model, model.starts[f]));
      tooltip.textContent = lane.line + ', frame ' + ((model.frameBase || 0) + f) + ' at ' + at + '\n' + lines.join('\n');
      tooltip.classList.toggle('error', (model.flags[f] & ERROR_FLAG) !== 0);
    }
    tooltip.hidden = false;
    tooltip.style.left = Math.min(p.x + 14, wave.width - 320) + 'px';
    tooltip.style.top = (p.y + 16) + 'px';
  }

  return { Waveform: Waveform, bind: bindWaveform, secondsOf: secondsOf, gutter: GUTTER, bubbleHeight: BUBBLE_H,
           traceHeight: TRACE_H, errorFlag: ERROR_FLAG, findingColour: findingColour };
})();
