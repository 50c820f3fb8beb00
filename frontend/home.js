// Home: the overview grid, one tile per overlay feature with a live
// miniature drawn from the page state, its hotkey, its state and its switch.
(function (root) {
  'use strict';

  const App = root.App;
  const pexlor = root.pexlor;
  const $ = (id) => document.getElementById(id);

  const FIT = 0.78;
  const RING_LIMIT = 0.86;
  const UNSIZED_BOX = 240;
  const RESIZE_DELAY_MS = 80;

  const { isPlainObject: isObject } = root.Values;
  const finiteOr = (v, fallback) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
  const hotkeyText = (v) => (typeof v === 'string' && v !== '' ? v : 'Not set');
  const settings = () => App.state.settings;
  const DEFAULTS = root.SettingsDefaults;

  function audioSection() {
    const s = App.state;
    if (isObject(s.audio)) return s.audio;
    return isObject(s.settings.audio) ? s.settings.audio : {};
  }

  const cursorSection = () => (isObject(settings().cursor) ? settings().cursor : {});

  function renderSwitch(tile, on) {
    $(`home-${tile}-switch`).checked = on;
    const stateText = $(`home-${tile}-state`);
    stateText.textContent = on ? 'On' : 'Off';
    stateText.classList.toggle('on', on);
  }

  function renderBadges() {
    const s = settings();
    $('home-crosshair-hotkey').textContent = hotkeyText(s.hotkeyToggle);
    $('home-magnifier-hotkey').textContent = hotkeyText(s.hotkeyMagnifier);
    $('home-cursor-hotkey').textContent = hotkeyText(s.hotkeyCursor);
    $('home-radar-hotkey').textContent = hotkeyText(audioSection().hotkeyAudio);
    $('home-status-hotkey').textContent = hotkeyText(s.hotkeyStatus);
  }

  // The miniature area's size, or the stand-in while the page is hidden.
  function boxOf(node) {
    const w = node.clientWidth;
    const h = node.clientHeight;
    return w > 0 && h > 0 ? { w, h } : { w: UNSIZED_BOX, h: UNSIZED_BOX };
  }

  // The miniature's size as measured before App's render wrote anything;
  // null when a render comes from elsewhere, which reads it itself.
  let measuredBox = null;

  function renderCrosshair() {
    renderSwitch('crosshair', settings().overlayVisible === true);
    const canvas = $('home-crosshair-canvas');
    const ring = $('home-crosshair-ring');
    const composed = root.Crosshair.buildCrosshairRaster(App.activeProfile);
    if (!composed || !(composed.raster.width > 0) || !(composed.raster.height > 0)) {
      canvas.width = 1;
      canvas.height = 1;
      canvas.style.width = '0px';
      canvas.style.height = '0px';
      canvas.style.transform = '';
      ring.hidden = true;
      return;
    }
    const { raster, aim } = composed;
    const box = measuredBox || boxOf($('home-crosshair-mini'));
    const fit = Math.min(box.w * FIT / raster.width, box.h * FIT / raster.height);
    const w = Math.max(1, Math.round(raster.width * fit));
    const h = Math.max(1, Math.round(raster.height * fit));
    App.renderRasterToCanvas(raster, canvas, w, h);
    const dx = -((aim.x - raster.width / 2) / raster.width) * 100;
    const dy = -((aim.y - raster.height / 2) / raster.height) * 100;
    canvas.style.transform = `translate(${dx.toFixed(3)}%, ${dy.toFixed(3)}%)`;

    if (settings().dynamicEnabled !== true) {
      ring.hidden = true;
      return;
    }
    const look = root.Crosshair.ringLook();
    const scale = w / raster.width;
    const size = Math.min((2 * look.radius + look.stroke) * scale, RING_LIMIT * Math.min(box.w, box.h));
    ring.hidden = false;
    root.Crosshair.styleRing(ring, { ...look, size, stroke: Math.max(1, look.stroke * scale) });
  }

  function renderCursor() {
    renderSwitch('cursor', cursorSection().enabled === true);
    const thumb = root.Cursor && typeof root.Cursor.thumbnail === 'function' ? root.Cursor.thumbnail() : null;
    const image = $('home-cursor-image');
    const arrow = $('home-cursor-arrow');
    const url = thumb && typeof thumb.url === 'string' ? thumb.url : '';
    if (url === '') {
      image.hidden = true;
      image.removeAttribute('src');
      image.style.filter = '';
      arrow.toggleAttribute('hidden', false);
    } else {
      if (image.getAttribute('src') !== url) image.src = url;
      image.hidden = false;
      image.style.opacity = String(finiteOr(thumb.opacity, DEFAULTS.cursor.opacity));
      const colour = App.parseColour(thumb.outlineColor) ? thumb.outlineColor : DEFAULTS.cursor.outlineColor;
      image.style.filter = thumb.outline
        ? [[1, 0], [-1, 0], [0, 1], [0, -1]].map(([x, y]) => `drop-shadow(${x}px ${y}px 0 ${colour})`).join(' ')
        : '';
      // An SVG element has no `hidden` property; the attribute hides it.
      arrow.toggleAttribute('hidden', true);
    }
    $('home-cursor-animated').hidden = !(thumb && thumb.animated);
  }

  function renderMagnifier() {
    const s = settings();
    const lens = $('home-magnifier-lens');
    const zoom = Math.max(1, finiteOr(s.magnifierZoom, DEFAULTS.magnifierZoom));
    const tile = Math.round(20 * zoom);
    root.Magnifier.shapeLens(lens, s.magnifierShape);
    lens.classList.toggle('no-ring', !(typeof s.magnifierShowRing === 'boolean' ? s.magnifierShowRing : DEFAULTS.magnifierShowRing));
    const rgb = App.parseColour(s.magnifierRingColor);
    lens.style.setProperty('--lens-ring', rgb ? `rgb(${rgb.join(', ')})` : DEFAULTS.magnifierRingColor);
    lens.style.backgroundSize = `${tile}px ${tile}px`;
    lens.style.backgroundPosition = `0 0, ${tile / 2}px ${tile / 2}px`;
  }

  function renderRadar() {
    renderSwitch('radar', audioSection().overlayEnabled === true);
    if (root.Audio && typeof root.Audio.thumbnail === 'function') root.Audio.thumbnail($('home-radar-canvas'));
  }

  function renderStatus() {
    const s = App.statusSettings();
    renderSwitch('status', s.enabled);
    const model = App.statusModel(s, App.activeProfile);
    root.Status.renderStatusMock({
      mock: $('home-status-mock'), head: $('home-status-head'), rule: $('home-status-rule'), body: $('home-status-body'),
    }, s, model, !s.compact);
  }

  // A tile that fails is reported and leaves the tiles after it drawn.
  function render() {
    for (const step of [renderBadges, renderCrosshair, renderCursor, renderMagnifier, renderRadar, renderStatus]) App.runStep(step);
    measuredBox = null;
  }

  // `undo` takes the tile's turn back when the program has ended.
  function failed(message, undo) {
    return (error) => {
      if (App.takeBackWhenNotRunning(error, undo)) return;
      App.showRefusal(error, message);
      App.refreshState();
    };
  }

  function wireSwitches() {
    $('home-crosshair-switch').addEventListener('change', (e) => {
      const on = e.target.checked;
      const before = settings().overlayVisible;
      settings().overlayVisible = on;
      renderCrosshair();
      pexlor.setOverlayVisible(on).catch(failed('Could not update the overlay', () => {
        if (settings().overlayVisible === on) settings().overlayVisible = before;
      }));
    });
    $('home-cursor-switch').addEventListener('change', (e) => {
      App.updateSettings({ cursor: Object.assign({}, cursorSection(), { enabled: e.target.checked }) });
    });
    $('home-radar-switch').addEventListener('change', (e) => {
      const on = e.target.checked;
      const before = [App.state.audio, settings().audio];
      const next = Object.assign({}, audioSection(), { overlayEnabled: on });
      App.state.audio = next;
      settings().audio = Object.assign({}, isObject(settings().audio) ? settings().audio : {}, next);
      renderRadar();
      pexlor.audio.setOverlay(on).catch(failed('Could not update the audio radar', () => {
        if (App.state.audio === next) [App.state.audio, settings().audio] = before;
      }));
    });
    $('home-status-switch').addEventListener('change', (e) => {
      const stored = isObject(settings().status) ? settings().status : {};
      App.updateSettings({ status: Object.assign({}, stored, App.statusSettings(), { enabled: e.target.checked }) });
    });
  }

  function wireMiniatures() {
    for (const mini of document.querySelectorAll('#home-body .home-mini[data-open]')) {
      mini.addEventListener('click', () => App.switchView(mini.dataset.open));
      mini.addEventListener('keydown', (e) => {
        if (e.key !== 'Enter' && e.key !== ' ') return;
        e.preventDefault();
        App.switchView(mini.dataset.open);
      });
    }
  }

  let resizeTimer = null;

  function start() {
    wireSwitches();
    wireMiniatures();
    root.addEventListener('resize', () => {
      if (!$('view-home').classList.contains('active')) return;
      clearTimeout(resizeTimer);
      resizeTimer = setTimeout(() => {
        resizeTimer = null;
        render();
      }, RESIZE_DELAY_MS);
    });
  }

  root.Home = { render, renderStatus };
  App.registerPage({
    init: start,
    measure() { measuredBox = boxOf($('home-crosshair-mini')); },
    render,
    viewChanged(view) { if (view === 'home') render(); },
    metricsChanged: renderStatus,
  });
})(typeof globalThis !== 'undefined' ? globalThis : this);
