// Audio: the Radar page (the radar's look, its live preview from the audio
// frames, the view signal) and its Advanced sections (Equalizer APO, effects,
// sound profiles, the custom equaliser, playback devices). The drawing is
// plain functions of a 2D context, so under Node (module.exports) the file
// gives just those.
(function (root) {
  'use strict';

  const Composition = root.Composition || (typeof require === 'function' ? require('./shared/composition.js') : null);
  const DEFAULTS = (root.SettingsDefaults
    || (typeof require === 'function' ? require('./shared/settings-defaults.js') : null)).audio;
  const WORDS = root.SettingWords
    || (typeof require === 'function' ? require('./shared/setting-words.js').SettingWords : null);
  const STYLES = WORDS['audio.overlayStyle'];

  // ---- drawing ----

  const FLOOR_DB = -80;
  const CEILING_DB = 0;
  const DEG = Math.PI / 180;
  const WHITE = [255, 255, 255];
  const SIGNAL_FALLBACK = Composition.parseColour(DEFAULTS.overlayAccentColor);
  const BORDER_FALLBACK = [0x2b, 0x2e, 0x32];
  const FAINT_FALLBACK = [0x6b, 0x85, 0x86];
  const LEFT_CUE = [0xff, 0x5c, 0x6c];
  const CAPTION_FONT = '10px "Segoe UI", system-ui, sans-serif';
  const CAPTIONS = { radar: 'RADAR PREVIEW', spectrum: 'SPECTRUM PREVIEW', bars: 'BARS PREVIEW' };
  const SPECTRUM_STROKES = 12;
  const BARS_PER_SIDE = 32;

  const { clamp, isPlainObject: isObject } = root.Values || (typeof require === 'function' ? require('./shared/values.js') : null);
  const isNumber = (v) => typeof v === 'number' && !Number.isNaN(v);
  const finiteOr = (v, fallback) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

  function level(db) {
    if (typeof db !== 'number' || !Number.isFinite(db)) return 0;
    return clamp((db - FLOOR_DB) / (CEILING_DB - FLOOR_DB), 0, 1);
  }

  // The level of the loudest band of group i of G; group 0 is the lowest.
  function groupLevel(bands, i, groups) {
    if (!Array.isArray(bands) || bands.length === 0) return 0;
    const n = bands.length;
    const start = Math.floor(i * n / groups);
    const end = Math.max(start + 1, Math.floor((i + 1) * n / groups));
    let loudest = FLOOR_DB;
    for (let k = start; k < Math.min(end, n); k++) {
      if (isNumber(bands[k]) && bands[k] > loudest) loudest = bands[k];
    }
    return level(loudest);
  }

  function rgba(c, alpha) {
    return `rgba(${c[0]}, ${c[1]}, ${c[2]}, ${alpha})`;
  }

  function mix(from, to, t) {
    return from.map((c, i) => Math.round(c + (to[i] - c) * t));
  }

  // theme: the page's --accent, --border and --text-faint texts (any may be missing).
  function previewColours(settings, theme) {
    const s = settings || {};
    const t = theme || {};
    const parse = Composition.parseColour;
    const base = parse(s.overlayColor) || parse(t.accent) || WHITE;
    return {
      base,
      chrome: base,
      signal: parse(s.overlayAccentColor) || SIGNAL_FALLBACK,
      border: parse(t.border) || BORDER_FALLBACK,
      faint: parse(t.faint) || FAINT_FALLBACK,
    };
  }

  // A word the store would not keep shows as the default style.
  function knownStyle(word) {
    return STYLES.includes(word) ? word : DEFAULTS.overlayStyle;
  }

  function previewLook(settings) {
    const s = settings || {};
    const count = (v, fallback) => {
      const n = Number(v);
      return Number.isFinite(n) && n !== 0 ? n : fallback;
    };
    return {
      style: knownStyle(s.overlayStyle),
      slices: count(s.overlaySlices, DEFAULTS.overlaySlices),
      sectorBars: count(s.overlaySectorBars, DEFAULTS.overlaySectorBars),
      centerDot: typeof s.overlayCenterDot === 'boolean' ? s.overlayCenterDot : DEFAULTS.overlayCenterDot,
    };
  }

  function line(ctx, x0, y0, x1, y1, colour, width) {
    ctx.beginPath();
    ctx.strokeStyle = colour;
    ctx.lineWidth = width;
    ctx.moveTo(x0, y0);
    ctx.lineTo(x1, y1);
    ctx.stroke();
  }

  function ring(ctx, cx, cy, r, colour) {
    ctx.beginPath();
    ctx.strokeStyle = colour;
    ctx.lineWidth = 1;
    ctx.arc(cx, cy, r, 0, 2 * Math.PI);
    ctx.stroke();
  }

  function disc(ctx, x, y, r, colour) {
    ctx.beginPath();
    ctx.fillStyle = colour;
    ctx.arc(x, y, r, 0, 2 * Math.PI);
    ctx.fill();
  }

  function text(ctx, words, x, y, align, colour) {
    ctx.font = CAPTION_FONT;
    ctx.textAlign = align;
    ctx.fillStyle = colour;
    ctx.fillText(words, x, y);
  }

  function direction(frame) {
    return frame && isNumber(frame.direction) ? frame.direction : 0;
  }

  function cueColour(d, colours) {
    if (d < -0.15) return LEFT_CUE;
    if (d > 0.15) return colours.chrome;
    return colours.border;
  }

  function threeRings(ctx, g, colours, alpha) {
    for (const r of [g.R / 3, 2 * g.R / 3, g.R]) ring(ctx, g.cx, g.cy, r, rgba(colours.chrome, alpha));
  }

  function directionCue(ctx, g, frame, colours) {
    const d = direction(frame);
    const length = Math.abs(d) * 0.72 * g.R;
    if (length > 0.5) line(ctx, g.cx, g.cy, g.cx + Math.sign(d) * length, g.cy, rgba(cueColour(d, colours), 1), 3);
  }

  function centreDot(ctx, g, look, colours) {
    if (look.centerDot) disc(ctx, g.cx, g.cy, 3, rgba(colours.chrome, 1));
  }

  function drawSpectrum(ctx, g, look, colours, frame) {
    threeRings(ctx, g, colours, 0.19);
    ctx.lineCap = 'round';
    for (const [side, bands] of [[-1, frame && frame.left], [1, frame && frame.right]]) {
      for (let i = 0; i < SPECTRUM_STROKES; i++) {
        const t = (i + 0.5) / SPECTRUM_STROKES;
        const angle = (side < 0 ? 270 - t * 180 : -90 + t * 180) * DEG;
        const from = 0.28 * g.R;
        let to = 0.36 * g.R;
        let colour = rgba(colours.chrome, 0.28);
        if (frame) {
          const l = groupLevel(bands, i, SPECTRUM_STROKES);
          to = from + l * 0.68 * g.R;
          colour = rgba(mix(colours.base, colours.signal, l), 1);
        }
        const cos = Math.cos(angle);
        const sin = Math.sin(angle);
        line(ctx, g.cx + cos * from, g.cy + sin * from, g.cx + cos * to, g.cy + sin * to, colour, 3);
      }
    }
    ctx.lineCap = 'butt';
    if (frame) directionCue(ctx, g, frame, colours);
    centreDot(ctx, g, look, colours);
  }

  function drawRadar(ctx, g, look, colours, frame) {
    const inner = 0.3 * g.R;
    const outer = 0.93 * g.R;
    const bars = look.sectorBars;
    const span = (outer - inner) / Math.max(1, bars);
    const sectors = Math.max(2, Math.floor(look.slices / 2));
    const A = 180 / sectors;
    const inset = 0.12 * A;
    threeRings(ctx, g, colours, 0.17);
    ctx.lineWidth = Math.max(1.5, 0.6 * span);
    for (const [side, bands] of [[-1, frame && frame.left], [1, frame && frame.right]]) {
      for (let k = 0; k < sectors; k++) {
        const middle = -90 + side * (k + 0.5) * A;
        const from = (middle - A / 2 + inset) * DEG;
        const to = (middle + A / 2 - inset) * DEG;
        const l = frame ? groupLevel(bands, k, sectors) : 0;
        const lit = mix(colours.base, colours.signal, l);
        for (let b = 0; b < bars; b++) {
          const fill = clamp(l * bars - b, 0, 1);
          ctx.beginPath();
          ctx.strokeStyle = fill <= 0 ? rgba(colours.chrome, 0.11) : rgba(lit, Math.max(0.35, fill));
          ctx.arc(g.cx, g.cy, inner + (b + 0.5) * span, from, to);
          ctx.stroke();
        }
      }
    }
    for (const angle of [-90, 0, 90, 180]) {
      const cos = Math.cos(angle * DEG);
      const sin = Math.sin(angle * DEG);
      line(ctx, g.cx + cos * outer, g.cy + sin * outer, g.cx + cos * g.R, g.cy + sin * g.R, rgba(colours.chrome, 0.5), 1);
    }
    if (frame) directionCue(ctx, g, frame, colours);
    centreDot(ctx, g, look, colours);
  }

  function drawBars(ctx, w, h, colours, frame) {
    const y0 = h - 34;
    const M = 0.64 * h;
    const step = (w / 2 - 22) / BARS_PER_SIDE;
    const barWidth = Math.max(1, 0.58 * step);
    for (const db of [-20, -40, -60]) {
      const y = y0 - level(db) * M;
      line(ctx, 14, y, w - 14, y, rgba(colours.border, frame ? 0.55 : 0.35), 1);
      if (frame) text(ctx, `${db} dB`, w - 16, y - 3, 'right', rgba(colours.faint, 1));
    }
    line(ctx, 12, y0, w - 12, y0, rgba(colours.border, 1), 1);
    if (frame) line(ctx, w / 2, y0 - M - 6, w / 2, y0, rgba(colours.chrome, 0.3), 1);
    for (const [side, bands] of [[-1, frame && frame.left], [1, frame && frame.right]]) {
      for (let i = 0; i < BARS_PER_SIDE; i++) {
        const centre = w / 2 + side * (i + 0.5) * step;
        let height = 0.06 * M;
        ctx.fillStyle = rgba(colours.chrome, 0.18);
        if (frame) {
          const l = groupLevel(bands, i, BARS_PER_SIDE);
          height = l * M;
          if (height <= 0.5) continue;
          ctx.fillStyle = rgba(mix(colours.base, colours.signal, l), 0.9);
        }
        ctx.fillRect(Math.round(centre - barWidth / 2), Math.round(y0 - height), barWidth, height);
      }
    }
    if (frame) {
      const d = direction(frame);
      const y = y0 - M - 18;
      const end = w / 2 + d * 0.16 * w;
      const colour = rgba(cueColour(d, colours), 1);
      line(ctx, w / 2, y, end, y, colour, 2);
      disc(ctx, end, y, 3.5, colour);
      text(ctx, 'L', 16, y0 + 14, 'left', rgba(colours.faint, 1));
      text(ctx, 'R', w - 16, y0 + 14, 'right', rgba(colours.faint, 1));
    }
  }

  // The preview of w × h displayed pixels; `frame` only for the live picture.
  // options: { theme, caption } (caption true for the page's preview).
  function drawAudioPreview(ctx, w, h, settings, frame, options) {
    const o = options || {};
    const look = previewLook(settings);
    const colours = previewColours(settings, o.theme);
    const live = frame || null;
    const g = { cx: w / 2, cy: 0.52 * h, R: 0.4 * Math.min(w, h) };
    if (look.style === 'bars') drawBars(ctx, w, h, colours, live);
    else if (look.style === 'spectrum') drawSpectrum(ctx, g, look, colours, live);
    else drawRadar(ctx, g, look, colours, live);
    if (o.caption) text(ctx, CAPTIONS[look.style], w - 14, 18, 'right', rgba(colours.faint, 1));
  }

  const drawing = { level, groupLevel, previewColours, previewLook, drawAudioPreview };

  if (typeof module === 'object' && module && module.exports && typeof document === 'undefined') {
    module.exports = Object.freeze(drawing);
    return;
  }

  // ---- the page ----

  const App = root.App;
  const pexlor = root.pexlor;
  const $ = (id) => document.getElementById(id);
  // A slider's bounds as the markup gives them, which the front-end suite
  // holds to the store's bounds table (slider-bounds.json).
  const sliderRange = (id) => [Number($(id).min), Number($(id).max)];
  const preampRange = () => sliderRange('audio-eq-preamp');
  const gainRange = () => sliderRange('audio-eq-band-0');
  const round = (v) => Math.round(v) + 0;

  const MODE_KEY = 'pexlor.audioMode';
  const POLL_MS = 1000;
  const TILE_MS = 120;
  const THUMBNAIL_SIDE = 256;
  const DEVICES_SHOWN = 3;
  const PROFILE_IDS = WORDS['audio.profile'];
  const EFFECTS = ['limiter', 'boost', 'spatial', 'tinnitus'];
  const EFFECT_KEYS = { limiter: 'limiterEnabled', boost: 'boostEnabled', spatial: 'spatialEnabled', tinnitus: 'tinnitusEnabled' };
  const BAND_COUNT = 10;
  const APO_REQUIRED = 'Equalizer APO is required for sound enhancement.';
  const SAVE_FAILED = 'Could not save audio settings.';
  const APPLY_FAILED = 'Could not update the audio configuration.';

  // What "Reset to defaults" puts back: the radar's look.
  const LOOK_KEYS = ['overlaySize', 'overlayOpacity', 'overlayPosX', 'overlayPosY', 'overlayStyle', 'overlaySlices',
    'overlaySectorBars', 'overlayCenterDot', 'overlayColor', 'overlayAccentColor'];

  const percent = (v) => `${round(v * 100)}%`;
  // [slider id, key, fallback, slider -> setting, setting -> slider, label]
  const LOOK_SLIDERS = [
    ['audio-size', 'overlaySize', DEFAULTS.overlaySize, (v) => v, (v) => v, (v) => `${round(v)} px`],
    ['audio-opacity', 'overlayOpacity', DEFAULTS.overlayOpacity, (v) => v / 100, (v) => round(v * 100), percent],
    ['audio-pos-x', 'overlayPosX', DEFAULTS.overlayPosX, (v) => v / 100, (v) => round(v * 100), percent],
    ['audio-pos-y', 'overlayPosY', DEFAULTS.overlayPosY, (v) => v / 100, (v) => round(v * 100), percent],
  ];
  // [select id, key, setting -> option, option -> setting]
  const LOOK_SELECTS = [
    ['audio-style', 'overlayStyle', (s) => previewLook(s).style, knownStyle],
    ['audio-slices', 'overlaySlices', (s) => String(s.overlaySlices ?? DEFAULTS.overlaySlices), Number],
    ['audio-sector-bars', 'overlaySectorBars', (s) => String(s.overlaySectorBars ?? DEFAULTS.overlaySectorBars), Number],
    ['audio-center-dot', 'overlayCenterDot', (s) => (previewLook(s).centerDot ? 'on' : 'off'), (v) => v === 'on'],
  ];
  // [input id, reset button id, key]; the reset button sends the key's default
  const LOOK_COLOURS = [
    ['audio-color', 'audio-color-default', 'overlayColor'],
    ['audio-accent-color', 'audio-accent-color-default', 'overlayAccentColor'],
  ];

  function readStoredMode() {
    try {
      return root.localStorage.getItem(MODE_KEY) === 'advanced' ? 'advanced' : 'standard';
    } catch {
      return 'standard';
    }
  }

  const page = {
    active: false,
    mode: readStoredMode(),
    frame: null,
    poll: null,
    drawRequest: null,
    tileTimer: null,
    tileDrawnAt: -Infinity,
    eq: { preamp: 0, gains: new Array(BAND_COUNT).fill(0), dirty: false },
    devices: { list: [], error: null, expanded: false },
    savedNames: null,
  };


  function settings() {
    const s = App.state;
    if (isObject(s.audio)) return s.audio;
    if (isObject(s.settings.audio)) return s.settings.audio;
    return {};
  }

  // Both names of the section point at one object, replaced whole.
  function replaceSettings(next) {
    App.state.audio = next;
    App.state.settings.audio = next;
  }

  function changeSettings(partial) {
    replaceSettings(Object.assign({}, settings(), partial));
  }

  function status() {
    const s = App.state.audioStatus;
    return isObject(s) ? s : { running: false, apo: null };
  }

  function apo() {
    const a = status().apo;
    return isObject(a) ? a : {};
  }

  const apoReady = () => apo().installed === true && apo().writable === true;
  const captureRunning = () => !status().error && (status().running === true || Boolean(page.frame && page.frame.running === true));
  const liveFrame = () => (page.frame && page.frame.seq > 0 && captureRunning() ? page.frame : null);

  function errorText(answer) {
    return isObject(answer) && answer.error !== undefined && answer.error !== null ? String(answer.error) : null;
  }

  // ---- look: sending ----

  // Changes the section and gives the way back, for a command that finds the program gone.
  function changeSettingsUndoably(partial) {
    const before = [App.state.audio, App.state.settings.audio];
    changeSettings(partial);
    const changed = App.state.audio;
    return () => { if (App.state.audio === changed) [App.state.audio, App.state.settings.audio] = before; };
  }

  const audioWrites = App.orderedWrites((partial) => pexlor.audio.update(partial));

  function push(partial) {
    const undo = changeSettingsUndoably(partial);
    render();
    audioWrites.write(partial).then((answer) => {
      const error = errorText(answer);
      if (error !== null) {
        App.toast(error, true);
        App.refreshState();
      }
    }, (error) => {
      if (!App.takeBackWhenNotRunning(error, undo)) App.showRefusal(error, SAVE_FAILED);
    });
  }

  function recordHotkey(button) {
    const current = settings().hotkeyAudio;
    App.recordHotkey(button, typeof current === 'string' && current !== '' ? current : DEFAULTS.hotkeyAudio, (accelerator) => {
      push({ hotkeyAudio: accelerator });
    });
  }

  // ---- look: rendering ----

  function lookNumber(key, fallback) {
    return finiteOr(settings()[key], fallback);
  }

  function renderLook() {
    const s = settings();
    $('audio-overlay-enabled').checked = s.overlayEnabled === true;
    for (const [id, key, fallback, , toSlider, label] of LOOK_SLIDERS) {
      const value = lookNumber(key, fallback);
      $(id).value = String(toSlider(value));
      $(`${id}-value`).textContent = label(value);
    }
    for (const [id, , toOption] of LOOK_SELECTS) $(id).value = toOption(s);
    const radar = previewLook(s).style === 'radar';
    $('audio-slices-field').hidden = !radar;
    $('audio-sector-bars-field').hidden = !radar;
    // Only a real change reaches the input, so a pick in progress is left alone.
    for (const [id, , key] of LOOK_COLOURS) {
      const rgb = Composition.parseColour(s[key]);
      if (!rgb) continue;
      const value = '#' + rgb.map((c) => c.toString(16).padStart(2, '0')).join('');
      if ($(id).value.toLowerCase() !== value) $(id).value = value;
    }
  }

  function previewSide() {
    const size = settings().overlaySize;
    if (typeof size !== 'number' || !Number.isFinite(size) || size === 0) return DEFAULTS.overlaySize;
    return round(clamp(size, ...sliderRange('audio-size')));
  }

  function renderCanvasBox() {
    const canvas = $('audio-canvas');
    const side = `${previewSide()}px`;
    canvas.style.width = side;
    canvas.style.height = side;
    canvas.style.opacity = String(clamp(lookNumber('overlayOpacity', DEFAULTS.overlayOpacity), 0, 1));
  }

  function hotkeyText() {
    const hotkey = settings().hotkeyAudio;
    return typeof hotkey === 'string' && hotkey !== '' ? hotkey : DEFAULTS.hotkeyAudio;
  }

  function renderHotkeys() {
    const words = hotkeyText();
    $('audio-hotkey').textContent = words;
    for (const button of document.querySelectorAll('[data-audio-hotkey]')) {
      if (!button.classList.contains('recording')) button.textContent = words;
    }
  }

  function renderNote() {
    const note = $('audio-note');
    const error = status().error;
    const hasError = error !== undefined && error !== null && error !== '';
    note.hidden = !hasError && captureRunning() && Boolean(page.frame && page.frame.seq > 0);
    if (hasError) note.textContent = String(error);
    else note.textContent = captureRunning() ? 'Listening for audio…' : 'Waiting for live audio capture…';
  }

  function zoneValue(a, b) {
    const f = page.frame;
    if (!f) return 0;
    const value = (finiteOr(f[a], 0) + finiteOr(f[b], 0)) / 2;
    return clamp(value, 0, 1);
  }

  function renderZones() {
    const zones = [['thud', 'leftThud', 'rightThud'], ['texture', 'leftTexture', 'rightTexture'], ['snap', 'leftSnap', 'rightSnap']];
    for (const [name, a, b] of zones) $(`audio-zone-${name}`).style.width = `${(zoneValue(a, b) * 100).toFixed(1)}%`;
  }

  // Read once per theme: a computed style read after a render's writes
  // restyles the whole page.
  let themeRead = null;
  function themeColours() {
    const theme = document.documentElement.getAttribute('data-theme');
    if (themeRead && themeRead.theme === theme) return themeRead.colours;
    const style = getComputedStyle(document.documentElement);
    const colours = {
      accent: style.getPropertyValue('--accent').trim(),
      border: style.getPropertyValue('--border').trim(),
      faint: style.getPropertyValue('--text-faint').trim(),
    };
    // Kept only once the stylesheet has given a value.
    if (colours.accent !== '') themeRead = { theme, colours };
    return colours;
  }

  const pixelRatio = () => finiteOr(root.devicePixelRatio, 0) > 0 ? root.devicePixelRatio : 1;

  function sizeBackingStore(canvas, w, h, ratio) {
    const bw = round(w * ratio);
    const bh = round(h * ratio);
    if (canvas.width !== bw) canvas.width = bw;
    if (canvas.height !== bh) canvas.height = bh;
    const ctx = canvas.getContext('2d');
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, w, h);
    return ctx;
  }

  function drawPreview() {
    if (!$('view-audio').classList.contains('active')) return;
    const canvas = $('audio-canvas');
    const box = canvas.getBoundingClientRect();
    if (!(box.width > 0 && box.height > 0)) return;
    const w = Math.max(1, round(box.width));
    const h = Math.max(1, round(box.height));
    const ctx = sizeBackingStore(canvas, w, h, pixelRatio());
    drawAudioPreview(ctx, w, h, settings(), liveFrame(), { theme: themeColours(), caption: true });
  }

  function thumbnail(canvas) {
    if (!canvas || typeof canvas.getContext !== 'function') return;
    const side = THUMBNAIL_SIDE;
    const ctx = sizeBackingStore(canvas, side, side, Math.min(2, pixelRatio()));
    drawAudioPreview(ctx, side, side, settings(), liveFrame(), { theme: themeColours(), caption: false });
    page.tileDrawnAt = performance.now();
  }

  // ---- frames ----

  function drawFrame() {
    page.drawRequest = null;
    if (!page.active) return;
    renderNote();
    renderZones();
    drawPreview();
  }

  function scheduleDraw() {
    if (page.drawRequest === null) page.drawRequest = requestAnimationFrame(drawFrame);
  }

  function drawTile() {
    page.tileTimer = null;
    if (!$('view-home').classList.contains('active')) return;
    const tile = $('home-radar-canvas');
    if (tile) thumbnail(tile);
    else page.tileDrawnAt = performance.now();
  }

  function scheduleTile() {
    if (page.tileTimer !== null) return;
    const wait = Math.max(0, TILE_MS - (performance.now() - page.tileDrawnAt));
    page.tileTimer = setTimeout(drawTile, wait);
  }

  function takeFrame(frame) {
    if (!isObject(frame) || typeof frame.seq !== 'number') return;
    page.frame = frame;
    if (page.active) scheduleDraw();
    else scheduleTile();
  }

  // ---- view signal ----

  function takeStatus(answer) {
    if (!isObject(answer)) return;
    App.state.audioStatus = answer;
    render();
  }

  function pollOnce() {
    pexlor.audio.status().then((answer) => { if (page.active) takeStatus(answer); }, () => {});
    pexlor.audio.latestFrame().then((frame) => { if (page.active) takeFrame(frame); }, () => {});
  }

  // Capture runs for the shown page only while the program knows it is shown.
  function sayShown() {
    pexlor.audio.setViewActive(true).then(takeStatus, () => {});
  }

  function setActive(flag) {
    const on = flag === true;
    if (on === page.active) {
      if (on) render();
      return;
    }
    page.active = on;
    if (on) {
      render();
      page.poll = setInterval(() => { if (page.active) pollOnce(); }, POLL_MS);
      pollOnce();
      loadDevices();
      sayShown();
      return;
    }
    clearInterval(page.poll);
    page.poll = null;
    page.frame = null;
    if (page.drawRequest !== null) cancelAnimationFrame(page.drawRequest);
    page.drawRequest = null;
    pexlor.audio.setViewActive(false).catch(() => {});
  }

  // ---- mode ----

  function applyMode(mode) {
    page.mode = mode === 'advanced' ? 'advanced' : 'standard';
    const advanced = page.mode === 'advanced';
    for (const tab of document.querySelectorAll('#audio-mode-tabs [data-mode]')) {
      const on = tab.dataset.mode === page.mode;
      tab.classList.toggle('active', on);
      tab.setAttribute('aria-selected', String(on));
      tab.tabIndex = on ? 0 : -1;
    }
    $('audio-below').hidden = !advanced;
    $('view-audio').classList.toggle('audio-advanced', advanced);
    render();
    if (page.active && advanced) loadDevices();
  }

  function chooseMode(mode) {
    const next = mode === 'advanced' ? 'advanced' : 'standard';
    try {
      root.localStorage.setItem(MODE_KEY, next);
    } catch {
      // Without storage the mode lasts until the page reloads.
    }
    applyMode(next);
  }

  // ---- enhancement ----

  function handleResult(call, undo = () => {}) {
    call.then((answer) => {
      const error = errorText(answer);
      if (error !== null) App.toast(error, true);
      App.refreshState();
    }, (error) => {
      if (!App.takeBackWhenNotRunning(error, undo)) App.showRefusal(error, APPLY_FAILED);
    });
  }

  function clampRound(v, [lo, hi]) {
    const n = Math.round(Number(v));
    return Number.isFinite(n) ? clamp(n, lo, hi) + 0 : 0;
  }

  function statusTipText() {
    const a = apo();
    let words;
    if (a.installed !== true) {
      words = 'Install Equalizer APO, then open its Configurator and enable it for your output device. The spectrum and radar keep working without it.';
    } else if (a.writable !== true) {
      words = a.error ? String(a.error) : 'The config folder is not writable. Fix its permissions or run Pexlor as administrator.';
    } else if (a.error) {
      words = String(a.error);
    } else {
      words = 'Config writes are scoped to the Pexlor include block. '
        + (a.configExists === true ? 'config.txt was found.' : 'config.txt will be created when you enable enhancement.');
    }
    if (settings().pendingRestore === true) words += ' A previous cleanup failed; the app will retry cleanup on the next launch.';
    return words;
  }

  const eqSliderIds = () => ['audio-eq-preamp', ...Array.from({ length: BAND_COUNT }, (_, i) => `audio-eq-band-${i}`)];

  function apoControls() {
    return [
      ...EFFECTS.map((e) => $(`audio-effect-${e}`)),
      $('audio-limiter-db'), $('audio-boost-db'),
      ...eqSliderIds().map($),
      $('audio-eq-saved'),
      ...['apply', 'save', 'load', 'delete', 'restore'].map((b) => $(`audio-eq-${b}`)),
      ...document.querySelectorAll('#audio-profiles [data-profile]'),
    ];
  }

  function renderEqSliders() {
    const values = [page.eq.preamp, ...page.eq.gains];
    eqSliderIds().forEach((id, i) => {
      $(id).value = String(values[i]);
      $(`${id}-value`).textContent = `${values[i]} dB`;
    });
  }

  function renderSavedCurves() {
    const curves = Array.isArray(settings().customProfiles) ? settings().customProfiles : [];
    const names = curves.filter((c) => isObject(c) && typeof c.name === 'string').map((c) => c.name);
    const key = names.join('\n');
    if (key === page.savedNames) return;
    page.savedNames = key;
    const select = $('audio-eq-saved');
    const kept = select.value;
    while (select.options.length > 1) select.remove(1);
    for (const name of names) {
      const option = document.createElement('option');
      option.value = name;
      option.textContent = name;
      select.appendChild(option);
    }
    select.value = kept !== '' && names.includes(kept) ? kept : '';
  }

  function renderEnhancement() {
    const s = settings();
    const ready = apoReady();
    for (const control of apoControls()) control.disabled = !ready;
    $('audio-apo-status').textContent = statusTipText();
    $('audio-enhancement-row').hidden = apo().installed !== true;
    if (!page.eq.dirty) {
      page.eq.preamp = Number.isFinite(s.customPreamp) ? clampRound(s.customPreamp, preampRange()) : 0;
      const gains = Array.isArray(s.customGains) ? s.customGains : [];
      page.eq.gains = Array.from({ length: BAND_COUNT }, (_, i) =>
        (Number.isFinite(gains[i]) ? clampRound(gains[i], gainRange()) : 0));
    }
    renderEqSliders();
    renderSavedCurves();
    const profile = PROFILE_IDS.includes(s.profile) ? s.profile : DEFAULTS.profile;
    for (const card of document.querySelectorAll('#audio-profiles [data-profile]')) {
      const on = card.dataset.profile === profile;
      card.classList.toggle('active', on);
      card.setAttribute('aria-pressed', String(on));
    }
    $('audio-enhancement').checked = s.enabled === true;
    for (const effect of EFFECTS) $(`audio-effect-${effect}`).checked = s[EFFECT_KEYS[effect]] === true;
    for (const [id, key] of [['audio-limiter-db', 'limiterDb'], ['audio-boost-db', 'boostDb']]) {
      const value = finiteOr(s[key], DEFAULTS[key]);
      $(id).value = String(value);
      $(`${id}-value`).textContent = `${round(value)} dB`;
    }
  }

  function applyCustom() {
    if (!apoReady()) {
      App.toast(APO_REQUIRED, true);
      return;
    }
    page.eq.dirty = false;
    handleResult(pexlor.audio.applyCustom(page.eq.preamp, page.eq.gains.slice()));
  }

  function setCurve(preamp, gains) {
    page.eq.preamp = clampRound(isNumber(preamp) ? preamp : 0, preampRange());
    page.eq.gains = Array.from({ length: BAND_COUNT }, (_, i) =>
      clampRound(Array.isArray(gains) && isNumber(gains[i]) ? gains[i] : 0, gainRange()));
    page.eq.dirty = true;
    renderEqSliders();
    applyCustom();
  }

  function chooseProfile(id) {
    if (!PROFILE_IDS.includes(id)) return;
    if (!apoReady()) {
      App.toast(APO_REQUIRED, true);
      return;
    }
    changeSettings({ profile: id });
    if (id === 'custom') {
      render();
      applyCustom();
      return;
    }
    page.eq.dirty = false;
    render();
    handleResult(pexlor.audio.applyProfile(id));
  }

  function effectValue(effect) {
    if (effect === 'limiter') return Math.round(Number($('audio-limiter-db').value));
    if (effect === 'boost') return Math.round(Number($('audio-boost-db').value));
    return null;
  }

  function changeEffect(effect, box) {
    const key = EFFECT_KEYS[effect];
    if (!apoReady()) {
      box.checked = settings()[key] === true;
      App.toast(APO_REQUIRED, true);
      return;
    }
    changeSettings({ [key]: box.checked });
    render();
    handleResult(pexlor.audio.setEffect(effect, box.checked, effectValue(effect)));
  }

  function wireAmount(id, effect, key) {
    const slider = $(id);
    slider.addEventListener('input', () => {
      const value = Number(slider.value);
      changeSettings({ [key]: value });
      $(`${id}-value`).textContent = `${round(value)} dB`;
    });
    slider.addEventListener('change', () => {
      handleResult(pexlor.audio.setEffect(effect, settings()[EFFECT_KEYS[effect]] === true, effectValue(effect)));
    });
  }

  function wireEqualiser() {
    eqSliderIds().forEach((id, i) => {
      $(id).addEventListener('input', (e) => {
        const value = clampRound(e.target.value, sliderRange(id));
        if (i === 0) page.eq.preamp = value;
        else page.eq.gains[i - 1] = value;
        page.eq.dirty = true;
        $(`${id}-value`).textContent = `${value} dB`;
      });
    });
    $('audio-eq-apply').addEventListener('click', applyCustom);
    $('audio-eq-save').addEventListener('click', () => {
      App.promptText('Save custom EQ', '').then((name) => {
        const trimmed = typeof name === 'string' ? name.trim() : '';
        if (trimmed === '') return;
        handleResult(pexlor.audio.saveCustomProfile(trimmed, page.eq.preamp, page.eq.gains.slice()));
      });
    });
    $('audio-eq-load').addEventListener('click', () => {
      const name = $('audio-eq-saved').value;
      if (name === '') return;
      const curves = Array.isArray(settings().customProfiles) ? settings().customProfiles : [];
      const curve = curves.find((c) => isObject(c) && c.name === name);
      if (curve) setCurve(curve.preamp, curve.gains);
    });
    $('audio-eq-delete').addEventListener('click', () => {
      const name = $('audio-eq-saved').value;
      if (name === '') return;
      App.confirmText('Delete EQ profile', `Delete the saved profile "${name}"?`, 'Delete').then((yes) => {
        if (yes) handleResult(pexlor.audio.deleteCustomProfile(name));
      });
    });
    $('audio-eq-restore').addEventListener('click', () => setCurve(0, []));
  }

  function wireEnhancement() {
    $('audio-enhancement').addEventListener('change', (e) => {
      const on = e.target.checked;
      const undo = changeSettingsUndoably({ enabled: on });
      render();
      handleResult(pexlor.audio.setEnabled(on), undo);
    });
    $('audio-profiles').addEventListener('click', (e) => {
      const card = e.target.closest('[data-profile]');
      if (card) chooseProfile(card.dataset.profile);
    });
    for (const effect of EFFECTS) {
      const box = $(`audio-effect-${effect}`);
      box.addEventListener('change', () => changeEffect(effect, box));
    }
    wireAmount('audio-limiter-db', 'limiter', 'limiterDb');
    wireAmount('audio-boost-db', 'boost', 'boostDb');
    wireEqualiser();
    $('audio-devices-refresh').addEventListener('click', loadDevices);
    $('audio-devices-toggle').addEventListener('click', () => {
      page.devices.expanded = !page.devices.expanded;
      renderDevices();
    });
  }

  // ---- playback devices ----

  function loadDevices() {
    pexlor.audio.listDevices().then((answer) => {
      const error = errorText(answer);
      page.devices.list = error === null && isObject(answer) && Array.isArray(answer.devices) ? answer.devices : [];
      page.devices.error = error;
      renderDevices();
    }, (failure) => {
      page.devices.list = [];
      page.devices.error = App.rejectionText(failure) || 'device enumeration failed';
      renderDevices();
    });
  }

  const nonEmpty = (v) => typeof v === 'string' && v !== '';

  function badge(words, kind) {
    const node = document.createElement('span');
    node.className = `audio-badge ${kind}`;
    node.textContent = words;
    return node;
  }

  function deviceRow(device) {
    const d = isObject(device) ? device : {};
    const row = document.createElement('div');
    row.className = 'audio-device';
    const names = document.createElement('div');
    names.className = 'audio-device-names';
    const name = document.createElement('div');
    name.className = 'audio-device-name';
    name.textContent = nonEmpty(d.name) ? d.name : nonEmpty(d.id) ? d.id : 'Playback device';
    if (nonEmpty(d.id)) name.title = d.id;
    names.appendChild(name);
    const detail = [d.deviceName, d.deviceType].filter(nonEmpty).join(' · ');
    if (detail !== '') {
      const line2 = document.createElement('div');
      line2.className = 'audio-device-detail';
      line2.textContent = detail;
      names.appendChild(line2);
    }
    const badges = document.createElement('div');
    badges.className = 'audio-device-badges';
    if (d.isDefault === true) badges.appendChild(badge('Default', 'on'));
    badges.appendChild(d.isActive === true ? badge('Active', 'on') : badge('Inactive', 'off'));
    badges.appendChild(d.hasApoEnabled === true ? badge('APO on', 'on') : badge('APO off', 'off'));
    row.append(names, badges);
    return row;
  }

  function renderDevices() {
    const box = $('audio-devices');
    const toggle = $('audio-devices-toggle');
    const { list, error, expanded } = page.devices;
    box.replaceChildren();
    toggle.hidden = true;
    const message = (words) => {
      const node = document.createElement('div');
      node.className = 'audio-devices-message';
      node.textContent = words;
      box.appendChild(node);
    };
    if (error !== null) {
      message(`Could not read playback devices: ${error}`);
      return;
    }
    if (list.length === 0) {
      message('No playback devices found.');
      return;
    }
    for (const device of expanded ? list : list.slice(0, DEVICES_SHOWN)) box.appendChild(deviceRow(device));
    if (list.length > DEVICES_SHOWN) {
      toggle.hidden = false;
      toggle.textContent = expanded ? 'Show less' : `Show all (${list.length})`;
    }
  }

  // ---- render and start-up ----

  function render() {
    renderEnhancement();
    renderLook();
    renderCanvasBox();
    renderHotkeys();
    renderNote();
    renderZones();
    drawPreview();
  }

  function wireLook() {
    $('audio-overlay-enabled').addEventListener('change', (e) => push({ overlayEnabled: e.target.checked }));
    for (const [id, key, , toSetting] of LOOK_SLIDERS) {
      $(id).addEventListener('input', (e) => push({ [key]: toSetting(Number(e.target.value)) }));
    }
    for (const [id, key, , toSetting] of LOOK_SELECTS) {
      $(id).addEventListener('change', (e) => push({ [key]: toSetting(e.target.value) }));
    }
    for (const [id, resetId, key] of LOOK_COLOURS) {
      $(id).addEventListener('input', (e) => push({ [key]: e.target.value }));
      $(resetId).addEventListener('click', () => push({ [key]: DEFAULTS[key] }));
    }
    $('audio-reset').addEventListener('click', () => push(App.defaultValues(LOOK_KEYS, DEFAULTS)));
    $('audio-mode-tabs').addEventListener('click', (e) => {
      const tab = e.target.closest('[data-mode]');
      if (tab) chooseMode(tab.dataset.mode);
    });
    // The Settings page's radar hotkey button carries data-audio-hotkey.
    document.addEventListener('click', (e) => {
      const button = e.target.closest && e.target.closest('[data-audio-hotkey]');
      if (button) recordHotkey(button);
    });
  }

  function start() {
    // A tip inside a label must not toggle the label's box.
    for (const tip of document.querySelectorAll('.info-tip')) {
      tip.addEventListener('click', (e) => {
        e.preventDefault();
        e.stopPropagation();
      });
    }
    wireLook();
    wireEnhancement();
    const subscription = pexlor.audio.onFrame(takeFrame);
    if (subscription && typeof subscription.catch === 'function') subscription.catch(() => {});
    root.addEventListener('resize', () => { if (page.active) scheduleDraw(); });
    applyMode(page.mode);
  }

  root.Audio = {
    refresh: render,
    setActive,
    thumbnail,
    push,
    recordHotkey,
    ...drawing,
  };

  App.registerPage({
    init: start,
    render,
    viewChanged(view) {
      if (view === 'audio') render();
      setActive(view === 'audio');
    },
    // A stream that stayed away took the window for closed, and with it the shown page.
    reconnected() {
      if (page.active) sayShown();
    },
  });
})(typeof globalThis !== 'undefined' ? globalThis : this);
