// Draw: the pixel editor. Layers, tools, undo and the save into the library;
// every pixel goes through Raster. Undo snapshots hold rasters by reference
// and a layer copies its raster only before an action changes it, so a
// stroke on one layer of five costs one layer's bytes, not five.
(function (root) {
  'use strict';

  const Raster = root.Raster;
  const $ = (id) => document.getElementById(id);

  const NEW_SIDE = 64;
  const MAX_UNDO = 60;
  const MIN_ZOOM = 1;
  const MAX_ZOOM = 32;
  const ZOOM_STEP = 1.5;
  const FIT_PIXELS = 560;
  const WHITE = [255, 255, 255, 255];
  const TOOLS = ['pen', 'line', 'circle', 'eraser', 'move'];

  const round = (v) => Math.round(v) + 0;
  const { clamp } = root.Values;

  // The tools' sliders and their ranges. They set no setting, so the store's
  // bounds table has no rows for them: this is their one table. The sliders
  // take their bounds from it at start, and each tool reads its value
  // through its row.
  const TOOL_RANGES = Object.freeze({
    'draw-shape-size': Object.freeze({ min: 1, max: 40 }),
    'draw-shape-thickness': Object.freeze({ min: 1, max: 12 }),
    'draw-shape-gap': Object.freeze({ min: 0, max: 20 }),
    'draw-brush-opacity-slider': Object.freeze({ min: 1, max: 100 }),
    'draw-layer-opacity-slider': Object.freeze({ min: 0, max: 100 }),
    'draw-brush-size-slider': Object.freeze({ min: 1, max: 16 }),
  });

  function rangeToolSliders() {
    for (const [id, { min, max }] of Object.entries(TOOL_RANGES)) {
      $(id).min = String(min);
      $(id).max = String(max);
    }
  }

  // A tool slider's value: a whole number within its row.
  function toolValue(id) {
    const { min, max } = TOOL_RANGES[id];
    return clamp(round(Number($(id).value)), min, max);
  }

  function newId() {
    return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;
  }

  const page = {
    layers: [],
    activeId: null,
    layerCounter: 1,
    zoom: 8,
    tool: 'pen',
    brushSize: 3,
    brushOpacity: 100,
    strokeCells: new Set(),
    undo: [],
    redo: [],
    savedProfileId: null,
    anchor: null,
    preview: null,
  };

  // Rasters that a snapshot refers to: never changed in place again.
  let held = new WeakSet();

  function makeLayer(name, raster) {
    return { id: newId(), name, raster, visible: true, opacity: 1 };
  }

  function freshLayers() {
    page.layers = [makeLayer('Layer 1', Raster.createRaster(NEW_SIDE, NEW_SIDE))];
    page.activeId = page.layers[0].id;
    page.layerCounter = 1;
  }

  function baseSize() {
    const bottom = page.layers[0];
    return bottom ? { width: bottom.raster.width, height: bottom.raster.height } : { width: NEW_SIDE, height: NEW_SIDE };
  }

  function activeLayer() {
    return page.layers.find((l) => l.id === page.activeId) || null;
  }

  // The composite of the layers below the active one, by what it was made of (shownPicture).
  let kept = null;

  // The layer's raster, copied first when a snapshot still refers to it;
  // one changed in place no longer matches the kept composite.
  function writable(layer) {
    if (held.has(layer.raster)) layer.raster = Raster.clone(layer.raster);
    else if (kept && kept.key.includes(layer.raster)) kept = null;
    return layer.raster;
  }

  // ---- undo ----

  function snapshot() {
    return {
      layers: page.layers.map((l) => {
        held.add(l.raster);
        return { id: l.id, name: l.name, visible: l.visible, opacity: l.opacity, raster: l.raster };
      }),
      activeId: page.activeId,
    };
  }

  function restore(snap) {
    page.layers = snap.layers.map((l) => ({ ...l }));
    page.activeId = page.layers.some((l) => l.id === snap.activeId)
      ? snap.activeId
      : (page.layers.length > 0 ? page.layers[page.layers.length - 1].id : null);
  }

  function takeUndoStep() {
    page.undo.push(snapshot());
    if (page.undo.length > MAX_UNDO) page.undo.shift();
    page.redo = [];
    renderUndoButtons();
  }

  function stepHistory(from, to) {
    if (from.length === 0) return;
    to.push(snapshot());
    restore(from.pop());
    cancelGesture();
    renderUndoButtons();
    requestRender(true);
  }

  // Bytes of the distinct rasters that the undo stack keeps alive.
  function undoBytes() {
    const seen = new Set();
    let bytes = 0;
    for (const snap of page.undo) {
      for (const l of snap.layers) {
        if (seen.has(l.raster)) continue;
        seen.add(l.raster);
        bytes += l.raster.data.length;
      }
    }
    return bytes;
  }

  // ---- brush ----

  function colourInput() {
    const text = $('draw-color').value;
    const match = /^#([0-9a-fA-F]{6})$/.exec(text);
    const n = match ? parseInt(match[1], 16) : 0xffffff;
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
  }

  function brushAlpha() {
    return round(page.brushOpacity / 100 * 255);
  }

  function brushColour() {
    return [...colourInput(), brushAlpha()];
  }

  function stamp(layer, x, y) {
    const raster = layer.raster;
    const size = page.brushSize;
    const half = (size - 1) / 2;
    const x0 = round(x - half);
    const y0 = round(y - half);
    const [r, g, b, a] = brushColour();
    const keep = 1 - page.brushOpacity / 100;
    for (let cy = y0; cy < y0 + size; cy++) {
      if (cy < 0 || cy >= raster.height) continue;
      for (let cx = x0; cx < x0 + size; cx++) {
        if (cx < 0 || cx >= raster.width) continue;
        const key = cy * raster.width + cx;
        if (page.strokeCells.has(key)) continue;
        page.strokeCells.add(key);
        if (page.tool === 'pen') {
          Raster.blendPixel(raster, cx, cy, r, g, b, a);
          continue;
        }
        const i = key * 4;
        const alpha = raster.data[i + 3];
        if (alpha === 0) continue;
        const left = round(alpha * keep);
        if (left <= 0) raster.data.fill(0, i, i + 4);
        else raster.data[i + 3] = left;
      }
    }
  }

  function strokeTo(layer, from, to) {
    const dx = to.x - from.x;
    const dy = to.y - from.y;
    const n = Math.max(Math.abs(dx), Math.abs(dy));
    for (let s = 0; s <= n; s++) {
      const t = n === 0 ? 0 : s / n;
      stamp(layer, round(from.x + dx * t), round(from.y + dy * t));
    }
  }

  // A mask painted in the brush colour: every covered cell gets exactly the
  // brush alpha, however often the mask's discs overlapped.
  function paintMask(mask, colour) {
    const out = Raster.createRaster(mask.width, mask.height);
    const [r, g, b, a] = colour;
    for (let i = 0; i < mask.data.length; i += 4) {
      if (mask.data[i + 3] === 0) continue;
      out.data[i] = r; out.data[i + 1] = g; out.data[i + 2] = b; out.data[i + 3] = a;
    }
    return out;
  }

  function blendInto(target, source) {
    for (let y = 0; y < source.height; y++) {
      for (let x = 0; x < source.width; x++) {
        const i = (y * source.width + x) * 4;
        const a = source.data[i + 3];
        if (a > 0) Raster.blendPixel(target, x, y, source.data[i], source.data[i + 1], source.data[i + 2], a);
      }
    }
  }

  function buildShapePreview(layer, cell) {
    const mask = Raster.createRaster(layer.raster.width, layer.raster.height);
    const { x: ax, y: ay } = page.anchor;
    if (page.tool === 'line') Raster.drawLine(mask, ax, ay, cell.x, cell.y, page.brushSize, WHITE);
    else Raster.ringCircle(mask, ax, ay, Math.hypot(cell.x - ax, cell.y - ay), page.brushSize, WHITE);
    page.preview = paintMask(mask, brushColour());
  }

  // ---- pointer ----

  let gesture = null; // { kind: 'paint' | 'move' | 'shape' | 'pan', ... }
  let hoverCell = null;

  function cellAt(e) {
    const rect = $('draw-canvas').getBoundingClientRect();
    return { x: Math.floor((e.clientX - rect.left) / page.zoom), y: Math.floor((e.clientY - rect.top) / page.zoom) };
  }

  function onPointerDown(e) {
    if (e.button !== 0 || gesture) return;
    const layer = activeLayer();
    if (!layer) return;
    const cell = cellAt(e);
    const canvas = $('draw-canvas');
    if (page.tool === 'pen' || page.tool === 'eraser') {
      takeUndoStep();
      writable(layer);
      page.strokeCells = new Set();
      stamp(layer, cell.x, cell.y);
      gesture = { kind: 'paint', layer, last: cell };
    } else if (page.tool === 'move') {
      takeUndoStep();
      gesture = { kind: 'move', layer, base: layer.raster, from: cell };
    } else {
      takeUndoStep();
      page.anchor = cell;
      buildShapePreview(layer, cell);
      gesture = { kind: 'shape', layer };
    }
    try { canvas.setPointerCapture(e.pointerId); } catch { /* a synthetic pointer has none */ }
    e.preventDefault();
    hoverCell = cell;
    requestRender(false);
  }

  function onPointerMove(e) {
    const cell = cellAt(e);
    hoverCell = cell;
    if (gesture && gesture.kind === 'paint') {
      if (cell.x !== gesture.last.x || cell.y !== gesture.last.y) {
        strokeTo(gesture.layer, gesture.last, cell);
        gesture.last = cell;
        requestRender(false);
      }
    } else if (gesture && gesture.kind === 'move') {
      gesture.layer.raster = Raster.shift(gesture.base, cell.x - gesture.from.x, cell.y - gesture.from.y);
      requestRender(false);
    } else if (gesture && gesture.kind === 'shape') {
      buildShapePreview(gesture.layer, cell);
      requestRender(false);
    }
    requestHover();
  }

  function endGesture() {
    if (!gesture || gesture.kind === 'pan') return;
    const ended = gesture;
    gesture = null;
    if (ended.kind === 'shape' && page.preview) blendInto(writable(ended.layer), page.preview);
    // A list drawn mid-stroke saw this raster half painted.
    layerThumbnails.delete(ended.layer.raster);
    page.anchor = null;
    page.preview = null;
    page.strokeCells = new Set();
    // Only this layer changed: its row's thumbnail, not the whole list.
    dirty.thumbOf = ended.layer;
    requestRender(false);
  }

  function cancelGesture() {
    if (gesture && gesture.kind !== 'pan') gesture = null;
    page.anchor = null;
    page.preview = null;
  }

  function onPointerLeave() {
    hoverCell = null;
    endGesture();
    requestHover();
  }

  function wireStagePanning() {
    const stage = $('draw-stage');
    stage.addEventListener('mousedown', (e) => { if (e.button === 1) e.preventDefault(); });
    stage.addEventListener('pointerdown', (e) => {
      if (e.button !== 1 || gesture) return;
      e.preventDefault();
      gesture = { kind: 'pan', x: e.clientX, y: e.clientY, left: stage.scrollLeft, top: stage.scrollTop };
      try { stage.setPointerCapture(e.pointerId); } catch { /* synthetic */ }
      hoverCell = null;
      requestHover();
    });
    stage.addEventListener('pointermove', (e) => {
      if (!gesture || gesture.kind !== 'pan') return;
      stage.scrollLeft = gesture.left - (e.clientX - gesture.x);
      stage.scrollTop = gesture.top - (e.clientY - gesture.y);
    });
    const stop = () => { if (gesture && gesture.kind === 'pan') gesture = null; };
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) stage.addEventListener(type, stop);
  }

  // ---- operations ----

  function setTool(id) {
    if (!TOOLS.includes(id)) return;
    page.tool = id;
    for (const button of document.querySelectorAll('#draw-tools [data-tool]')) {
      button.classList.toggle('active', button.dataset.tool === id);
    }
    $('draw-canvas').style.cursor = id === 'move' ? 'move' : 'crosshair';
    requestHover();
  }

  function centre(axes) {
    const layer = activeLayer();
    const picture = axes.all ? getRaster() : (layer ? layer.raster : null);
    if (!picture) return;
    const bounds = Raster.contentBounds(picture);
    if (!bounds) return;
    const dx = axes.x ? round((picture.width - 1) / 2 - (bounds.minX + bounds.maxX) / 2) : 0;
    const dy = axes.y ? round((picture.height - 1) / 2 - (bounds.minY + bounds.maxY) / 2) : 0;
    if (dx === 0 && dy === 0) return;
    takeUndoStep();
    for (const l of axes.all ? page.layers : [layer]) l.raster = Raster.shift(l.raster, dx, dy);
    requestRender(true);
  }

  function zoomBy(factor) {
    page.zoom = clamp(page.zoom * factor, MIN_ZOOM, MAX_ZOOM);
    render();
  }

  function fitZoom() {
    const { width, height } = baseSize();
    page.zoom = Math.min(8, Math.max(1, Math.floor(FIT_PIXELS / Math.max(width, height, 1))));
  }

  function layerAction(change) {
    takeUndoStep();
    change();
    requestRender(true);
  }

  function addLayer() {
    const { width, height } = baseSize();
    layerAction(() => {
      page.layerCounter += 1;
      const layer = makeLayer(`Layer ${page.layerCounter}`, Raster.createRaster(width, height));
      page.layers.push(layer);
      page.activeId = layer.id;
    });
  }

  function duplicateLayer() {
    const layer = activeLayer();
    if (!layer) return;
    layerAction(() => {
      const copy = makeLayer(`${layer.name} copy`, Raster.clone(layer.raster));
      copy.visible = layer.visible;
      copy.opacity = layer.opacity;
      page.layers.splice(page.layers.indexOf(layer) + 1, 0, copy);
      page.activeId = copy.id;
    });
  }

  function deleteLayer() {
    const layer = activeLayer();
    if (!layer) return;
    layerAction(() => {
      const at = page.layers.indexOf(layer);
      page.layers.splice(at, 1);
      if (page.layers.length === 0) freshLayers();
      else page.activeId = (page.layers[at] || page.layers[page.layers.length - 1]).id;
    });
    renderShapePreview();
  }

  function moveLayer(layer, step) {
    const at = page.layers.indexOf(layer);
    const to = at + step;
    if (at < 0 || to < 0 || to >= page.layers.length) return;
    layerAction(() => {
      [page.layers[at], page.layers[to]] = [page.layers[to], page.layers[at]];
    });
  }

  function clearLayer() {
    const layer = activeLayer();
    if (!layer) return;
    layerAction(() => Raster.clear(writable(layer)));
  }

  async function renameLayer(layer) {
    const name = await root.App.promptText('Rename layer', layer.name);
    if (!name || name === layer.name) return;
    layerAction(() => {
      const live = page.layers.find((l) => l.id === layer.id);
      if (live) live.name = name;
    });
  }

  // ---- shapes ----

  function shapeOptions() {
    return {
      id: $('draw-shape').value || 'cross',
      size: toolValue('draw-shape-size'),
      thickness: toolValue('draw-shape-thickness'),
      gap: toolValue('draw-shape-gap'),
      outline: $('draw-shape-outline').checked,
      asLayer: $('draw-shape-new-layer').checked,
    };
  }

  // The shape at the bottom layer's size, in the brush colour and opacity.
  function buildShapeStamp() {
    const { width, height } = baseSize();
    const o = shapeOptions();
    const draw = (thickness) => {
      const mask = Raster.createRaster(width, height);
      Raster.drawShape(mask, o.id, WHITE, { size: o.size, thickness, gap: o.gap });
      return mask;
    };
    const mask = draw(o.thickness);
    const stampRaster = paintMask(mask, brushColour());
    if (o.outline) {
      const rim = draw(o.thickness + 2);
      const a = brushAlpha();
      for (let i = 0; i < rim.data.length; i += 4) {
        if (rim.data[i + 3] === 0 || mask.data[i + 3] !== 0) continue;
        stampRaster.data[i] = 0; stampRaster.data[i + 1] = 0; stampRaster.data[i + 2] = 0; stampRaster.data[i + 3] = a;
      }
    }
    return stampRaster;
  }

  function addShape() {
    const stampRaster = buildShapeStamp();
    if (!Raster.contentBounds(stampRaster)) return;
    const o = shapeOptions();
    const entry = Raster.SHAPES.find((s) => s.id === o.id);
    const layer = activeLayer();
    layerAction(() => {
      if (o.asLayer || !layer) {
        const added = makeLayer(entry ? entry.name : 'Shape', stampRaster);
        page.layers.push(added);
        page.activeId = added.id;
      } else {
        blendInto(writable(layer), stampRaster);
      }
    });
  }

  function renderShapePreview() {
    const canvas = $('draw-shape-preview');
    if (!canvas) return;
    const stampRaster = buildShapeStamp();
    const side = Math.max(stampRaster.width, stampRaster.height);
    const scale = Math.max(1, Math.min(10, Math.floor(200 / side)));
    root.App.renderRasterToCanvas(stampRaster, canvas, stampRaster.width * scale, stampRaster.height * scale);
  }

  // ---- pop-overs and the brush dialog ----

  let openPopover = null; // { node, button }

  function placeBelow(node, button) {
    const b = button.getBoundingClientRect();
    const w = node.offsetWidth;
    const h = node.offsetHeight;
    let top = b.bottom + 8;
    if (node.id === 'draw-shapes-popover' && top + h > root.innerHeight - 8) top = Math.max(8, b.top - h - 8);
    node.style.left = `${Math.max(8, Math.min(b.left, root.innerWidth - w - 8))}px`;
    node.style.top = `${top}px`;
  }

  function closePopover() {
    if (!openPopover) return;
    openPopover.node.hidden = true;
    openPopover.button.setAttribute('aria-expanded', 'false');
    openPopover = null;
  }

  function togglePopover(node, button, onOpen) {
    const wasOpen = openPopover && openPopover.node === node;
    closePopover();
    if (wasOpen) return;
    if (onOpen) onOpen();
    node.hidden = false;
    button.setAttribute('aria-expanded', 'true');
    openPopover = { node, button };
    placeBelow(node, button);
  }

  // The brush-size box is in the markup; App holds the page for it as for
  // its own dialogs.
  let brushDialog = null;
  let brushHold = null;

  function closeBrushDialog() {
    brushDialog.hidden = true;
    brushHold.close();
  }

  function wirePopovers() {
    rangeToolSliders();
    brushDialog = $('draw-brush-dialog');
    brushHold = root.App.holdDialog(brushDialog, brushDialog.querySelector('.brush-dialog'));
    // Placed against the window, not the scrolling stage.
    for (const id of ['draw-shapes-popover', 'draw-opacity-popover', 'draw-layer-opacity-popover']) document.body.appendChild($(id));
    document.addEventListener('pointerdown', (e) => {
      if (!openPopover) return;
      if (openPopover.node.contains(e.target) || openPopover.button.contains(e.target)) return;
      closePopover();
    }, true);
    document.addEventListener('keydown', (e) => {
      if (e.key !== 'Escape') return;
      if (openPopover) closePopover();
      if (!brushDialog.hidden) closeBrushDialog();
    });
    root.addEventListener('resize', () => { if (openPopover) placeBelow(openPopover.node, openPopover.button); });

    $('draw-shapes').addEventListener('click', () => togglePopover($('draw-shapes-popover'), $('draw-shapes'), renderShapePreview));
    $('draw-brush-opacity').addEventListener('click', () => togglePopover($('draw-opacity-popover'), $('draw-brush-opacity')));
    $('draw-layer-opacity').addEventListener('click', () => togglePopover($('draw-layer-opacity-popover'), $('draw-layer-opacity'), () => {
      const layer = activeLayer();
      const v = layer ? round(layer.opacity * 100) : 100;
      $('draw-layer-opacity-slider').value = String(v);
      $('draw-layer-opacity-slider-value').textContent = `${v}%`;
      layerOpacityStepTaken = false;
    }));

    for (const id of ['draw-shape', 'draw-shape-size', 'draw-shape-thickness', 'draw-shape-gap', 'draw-shape-outline']) {
      $(id).addEventListener('input', () => {
        const value = $(`${id}-value`);
        if (value) value.textContent = $(id).value;
        renderShapePreview();
      });
    }
    $('draw-shape-outline').addEventListener('change', renderShapePreview);
    $('draw-shape-add').addEventListener('click', addShape);

    $('draw-brush-opacity-slider').addEventListener('input', () => {
      page.brushOpacity = toolValue('draw-brush-opacity-slider');
      renderBrushBadges();
      renderShapePreview();
    });

    let layerOpacityStepTaken = false;
    const slider = $('draw-layer-opacity-slider');
    slider.addEventListener('input', () => {
      const layer = activeLayer();
      if (!layer) return;
      if (!layerOpacityStepTaken) {
        takeUndoStep();
        layerOpacityStepTaken = true;
      }
      const v = toolValue('draw-layer-opacity-slider');
      layer.opacity = v / 100;
      $('draw-layer-opacity-slider-value').textContent = `${v}%`;
      requestRender(false);
    });
    slider.addEventListener('change', () => { layerOpacityStepTaken = false; requestRender(true); });

    $('draw-brush-size').addEventListener('click', () => {
      $('draw-brush-size-slider').value = String(page.brushSize);
      renderBrushBadges();
      brushDialog.hidden = false;
      brushHold.open();
      $('draw-brush-size-slider').focus();
    });
    $('draw-brush-size-slider').addEventListener('input', () => {
      page.brushSize = toolValue('draw-brush-size-slider');
      renderBrushBadges();
      requestHover();
    });
    $('draw-brush-done').addEventListener('click', closeBrushDialog);
    brushDialog.addEventListener('click', (e) => { if (e.target === brushDialog) closeBrushDialog(); });
  }

  function renderBrushBadges() {
    $('draw-brush-size').title = `Brush size — ${page.brushSize} px`;
    $('draw-brush-size-badge').textContent = String(page.brushSize);
    $('draw-brush-opacity').title = `Brush opacity — ${page.brushOpacity}%`;
    $('draw-brush-opacity-badge').textContent = String(page.brushOpacity);
    $('draw-brush-opacity-slider').value = String(page.brushOpacity);
    $('draw-brush-opacity-slider-value').textContent = `${page.brushOpacity}%`;
    $('draw-brush-size-slider-value').textContent = `${page.brushSize} px`;
    const canvas = $('draw-brush-preview');
    const preview = Raster.createRaster(80, 80);
    Raster.fillCircle(preview, 40, 40, Math.min(36, Math.max(1.5, page.brushSize * 2)), brushColour());
    root.App.renderRasterToCanvas(preview, canvas, 80, 80);
  }

  function renderUndoButtons() {
    $('draw-undo').style.opacity = page.undo.length === 0 ? '0.35' : '';
    $('draw-redo').style.opacity = page.redo.length === 0 ? '0.35' : '';
  }

  // ---- rendering ----

  function themeColour(name, fallback) {
    const v = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
    return v || fallback;
  }

  function majorEvery(side) {
    if (side <= 32) return 4;
    if (side <= 96) return 8;
    return 16;
  }

  const pictureCanvas = typeof document !== 'undefined' ? document.createElement('canvas') : null;

  function putRaster(target, raster) {
    if (target.width !== raster.width) target.width = raster.width;
    if (target.height !== raster.height) target.height = raster.height;
    const data = raster.data instanceof Uint8ClampedArray ? raster.data : new Uint8ClampedArray(raster.data);
    target.getContext('2d').putImageData(new ImageData(data, raster.width, raster.height), 0, 0);
    return target;
  }

  function sizeCanvas(canvas, w, h) {
    if (canvas.width !== w) canvas.width = w;
    if (canvas.height !== h) canvas.height = h;
    canvas.style.width = `${w}px`;
    canvas.style.height = `${h}px`;
  }

  function renderCanvas() {
    const { width, height } = baseSize();
    const z = page.zoom;
    const w = Math.max(1, round(width * z));
    const h = Math.max(1, round(height * z));
    const canvas = $('draw-canvas');
    sizeCanvas(canvas, w, h);
    sizeCanvas($('draw-hover'), w, h);
    const ctx = canvas.getContext('2d');
    ctx.imageSmoothingEnabled = false;
    ctx.clearRect(0, 0, w, h);
    ctx.drawImage(putRaster(pictureCanvas, shownPicture()), 0, 0, w, h);
    if (page.preview) ctx.drawImage(putRaster(pictureCanvas, page.preview), 0, 0, w, h);

    const accent = themeColour('--accent', '#5ee5bc');
    // One path for the minor lines and one for the major ones.
    ctx.lineWidth = 1;
    for (const majors of [false, true]) {
      ctx.beginPath();
      for (const [side, across] of [[width, true], [height, false]]) {
        const major = majorEvery(side);
        for (let i = 1; i < side; i++) {
          if ((i % major === 0) !== majors) continue;
          const p = round(i * z) + 0.5;
          if (across) { ctx.moveTo(p, 0); ctx.lineTo(p, h); } else { ctx.moveTo(0, p); ctx.lineTo(w, p); }
        }
      }
      ctx.strokeStyle = majors ? 'rgba(120,130,145,0.30)' : 'rgba(120,130,145,0.10)';
      ctx.stroke();
    }
    ctx.globalAlpha = 0.6;
    ctx.strokeStyle = accent;
    const cx = round(width / 2 * z - 0.5) + 0.5;
    const cy = round(height / 2 * z - 0.5) + 0.5;
    ctx.beginPath();
    ctx.moveTo(cx, 0); ctx.lineTo(cx, h);
    ctx.moveTo(0, cy); ctx.lineTo(w, cy);
    ctx.stroke();
    ctx.globalAlpha = 1;
    ctx.strokeStyle = themeColour('--border-2', '#2c3441');
    ctx.strokeRect(0.5, 0.5, w - 1, h - 1);

    const rulerKey = `${width}x${height}@${z}:${accent}`;
    if (rulerKey !== drawnRulers) {
      renderRulers(width, height, w, h, accent);
      drawnRulers = rulerKey;
    }
    $('draw-zoom-label').textContent = `${round(z / 8 * 100)}%`;
  }

  // What the rulers were last drawn for; they change only with size, zoom and theme.
  let drawnRulers = null;

  function renderRuler(canvas, side, length, horizontal, accent) {
    const depth = 20;
    const z = page.zoom;
    if (horizontal) sizeCanvas(canvas, length, depth); else sizeCanvas(canvas, depth, length);
    const ctx = canvas.getContext('2d');
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    const faint = themeColour('--text-faint', '#6b7686');
    const major = majorEvery(side);
    const line = (p, from, to) => {
      ctx.beginPath();
      if (horizontal) { ctx.moveTo(p, from); ctx.lineTo(p, to); } else { ctx.moveTo(from, p); ctx.lineTo(to, p); }
      ctx.stroke();
    };
    ctx.lineWidth = 1;
    ctx.strokeStyle = faint;
    ctx.beginPath();
    for (let i = 0; i <= side; i++) {
      const tick = i % major === 0 ? 8 : (z >= 6 ? 4 : 2);
      const p = round(i * z) + 0.5;
      if (horizontal) { ctx.moveTo(p, depth - tick); ctx.lineTo(p, depth); } else { ctx.moveTo(depth - tick, p); ctx.lineTo(depth, p); }
    }
    ctx.stroke();
    ctx.strokeStyle = themeColour('--border-2', '#2c3441');
    line(depth - 0.5, 0, 0);
    ctx.beginPath();
    if (horizontal) { ctx.moveTo(0, depth - 0.5); ctx.lineTo(length, depth - 0.5); } else { ctx.moveTo(depth - 0.5, 0); ctx.lineTo(depth - 0.5, length); }
    ctx.stroke();
    const centreAt = round(side / 2 * z - 0.5) + 0.5;
    ctx.strokeStyle = accent;
    line(centreAt, 0, depth);

    if (z * major < 20) return;
    ctx.font = '9px "Segoe UI", system-ui, sans-serif';
    ctx.textBaseline = 'top';
    const middle = round((side - 1) / 2);
    const label = (text, at, isCentre) => {
      const width = ctx.measureText(text).width;
      const x = horizontal ? at + 2 : 2;
      const y = horizontal ? 2 : at + 2;
      if (isCentre) {
        ctx.fillStyle = themeColour('--bg-3', '#181d26');
        ctx.fillRect(x - 1, y - 1, width + 2, 11);
      }
      ctx.fillStyle = isCentre ? accent : faint;
      ctx.fillText(text, x, y);
    };
    for (let i = major; i < side; i += major) {
      if (i !== middle) label(String(i), round(i * z), false);
    }
    label(String(middle), round(middle * z), true);
  }

  function renderRulers(width, height, w, h, accent) {
    renderRuler($('draw-ruler-top'), width, w, true, accent);
    renderRuler($('draw-ruler-left'), height, h, false, accent);
  }

  function renderHover() {
    const canvas = $('draw-hover');
    const ctx = canvas.getContext('2d');
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    if (!hoverCell) return;
    const { width, height } = baseSize();
    const z = page.zoom;
    const cell = { x: clamp(hoverCell.x, 0, width - 1), y: clamp(hoverCell.y, 0, height - 1) };
    let x0 = cell.x;
    let y0 = cell.y;
    let size = 1;
    if (page.tool === 'pen' || page.tool === 'eraser') {
      size = page.brushSize;
      x0 = round(cell.x - (size - 1) / 2);
      y0 = round(cell.y - (size - 1) / 2);
    }
    const accent = themeColour('--accent', '#5ee5bc');
    const px = x0 * z;
    const py = y0 * z;
    const side = size * z;
    ctx.globalAlpha = 0.18;
    ctx.fillStyle = accent;
    ctx.fillRect(px, py, side, side);
    ctx.globalAlpha = 1;
    ctx.lineWidth = side < 8 ? 1 : 3;
    ctx.strokeStyle = 'rgba(0,0,0,0.55)';
    ctx.strokeRect(px + 0.5, py + 0.5, side - 1, side - 1);
    ctx.lineWidth = 1;
    ctx.strokeStyle = 'rgba(255,255,255,0.92)';
    ctx.strokeRect(px + 0.5, py + 0.5, side - 1, side - 1);

    if (page.anchor) {
      const ax = (page.anchor.x + 0.5) * z;
      const ay = (page.anchor.y + 0.5) * z;
      if (page.tool === 'circle') {
        ctx.save();
        ctx.setLineDash([2, 3]);
        ctx.globalAlpha = 0.75;
        ctx.strokeStyle = accent;
        ctx.beginPath();
        ctx.moveTo(ax, ay);
        ctx.lineTo((cell.x + 0.5) * z, (cell.y + 0.5) * z);
        ctx.stroke();
        ctx.restore();
      }
      ctx.beginPath();
      ctx.arc(ax, ay, Math.max(2.5, z * 0.35), 0, Math.PI * 2);
      ctx.fillStyle = accent;
      ctx.fill();
      ctx.strokeStyle = 'rgba(0,0,0,0.7)';
      ctx.stroke();
    }

    if (canvas.width < 180 || canvas.height < 180) return;
    const text = `${cell.x}, ${cell.y}`;
    ctx.font = '10px "Segoe UI", system-ui, sans-serif';
    const bw = ctx.measureText(text).width + 10;
    const bh = 16;
    let bx = px + side + 6;
    let by = py + side + 6;
    if (bx + bw > canvas.width) bx = px - bw - 6;
    if (by + bh > canvas.height) by = py - bh - 6;
    bx = clamp(bx, 0, canvas.width - bw);
    by = clamp(by, 0, canvas.height - bh);
    ctx.fillStyle = 'rgba(8,12,18,0.82)';
    ctx.beginPath();
    ctx.roundRect(bx, by, bw, bh, 4);
    ctx.fill();
    ctx.globalAlpha = 0.55;
    ctx.strokeStyle = accent;
    ctx.stroke();
    ctx.globalAlpha = 1;
    ctx.fillStyle = '#ffffff';
    ctx.textBaseline = 'middle';
    ctx.fillText(text, bx + 5, by + bh / 2);
  }

  function layerButton(title, path, onClick) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'icon-button';
    button.title = title;
    button.setAttribute('aria-label', title);
    const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
    svg.setAttribute('viewBox', '0 0 16 16');
    svg.setAttribute('aria-hidden', 'true');
    const p = document.createElementNS('http://www.w3.org/2000/svg', 'path');
    p.setAttribute('d', path);
    svg.appendChild(p);
    button.appendChild(svg);
    button.addEventListener('click', (e) => {
      e.stopPropagation();
      onClick();
    });
    return button;
  }

  // Every change to a layer gives it a new raster (copy on write), so a
  // thumbnail drawn for one raster stays true for it.
  let layerThumbnails = new WeakMap();

  function layerThumbnail(r) {
    let thumb = layerThumbnails.get(r);
    if (!thumb) {
      thumb = document.createElement('canvas');
      thumb.className = 'layer-thumb';
      const scale = 30 / Math.max(r.width, r.height, 1);
      thumb.width = 30;
      thumb.height = 30;
      const ctx = thumb.getContext('2d');
      ctx.imageSmoothingEnabled = scale < 1;
      ctx.drawImage(putRaster(pictureCanvas, r), (30 - r.width * scale) / 2, (30 - r.height * scale) / 2, r.width * scale, r.height * scale);
      layerThumbnails.set(r, thumb);
    }
    return thumb;
  }

  function renderLayerThumbnail(layer) {
    const row = Array.from($('draw-layer-list').children).find((r) => r.dataset.layerId === layer.id);
    const old = row && row.querySelector('.layer-thumb');
    if (!old) {
      renderLayerList();
      return;
    }
    const thumb = layerThumbnail(layer.raster);
    if (thumb !== old) old.replaceWith(thumb);
  }

  // The rows are made anew at every change of the layers. Where one of them
  // holds the focus (the rename dialog gives it back to its row), the same
  // layer's new row takes it in the same place, rather than the page's body.
  function listFocus(list) {
    const node = document.activeElement;
    const row = node && list.contains(node) ? node.closest('.layer-row') : null;
    return row ? { id: row.dataset.layerId, child: Array.prototype.indexOf.call(row.children, node) } : null;
  }

  function giveListFocus(list, held) {
    const row = Array.prototype.find.call(list.children, (r) => r.dataset.layerId === held.id);
    if (!row) return;
    const control = row.children[held.child];
    (control && !control.disabled ? control : row).focus();
  }

  function renderLayerList() {
    const list = $('draw-layer-list');
    const held = listFocus(list);
    const rows = page.layers.slice().reverse().map((layer, i, all) => {
      const row = document.createElement('div');
      row.className = 'layer-row';
      row.setAttribute('role', 'listitem');
      // Focusable, so a dialog it opens can give the focus back to it.
      row.tabIndex = -1;
      row.title = 'Double-click to rename';
      row.classList.toggle('active', layer.id === page.activeId);
      row.classList.toggle('hidden-layer', !layer.visible);
      row.dataset.layerId = layer.id;
      const eye = layerButton(layer.visible ? 'Hide layer' : 'Show layer',
        layer.visible ? 'M1.5 8s2.5-4.5 6.5-4.5S14.5 8 14.5 8 12 12.5 8 12.5 1.5 8 1.5 8zM8 6a2 2 0 1 0 0 4 2 2 0 0 0 0-4z'
          : 'M1.5 8s2.5-4.5 6.5-4.5S14.5 8 14.5 8 12 12.5 8 12.5 1.5 8 1.5 8zM3 13L13 3',
        () => layerAction(() => {
          const live = page.layers.find((l) => l.id === layer.id);
          if (live) live.visible = !live.visible;
        }));
      eye.classList.add('layer-eye');
      const thumb = layerThumbnail(layer.raster);
      const name = document.createElement('span');
      name.className = 'layer-name';
      name.textContent = layer.name;
      const up = layerButton('Move up', 'M8 12V4M4.5 7.5L8 4l3.5 3.5', () => moveLayer(layer, 1));
      const down = layerButton('Move down', 'M8 4v8M4.5 8.5L8 12l3.5-3.5', () => moveLayer(layer, -1));
      up.disabled = i === 0;
      down.disabled = i === all.length - 1;
      row.append(eye, thumb, name, up, down);
      // Marked in place: a rebuilt row would swallow the double-click's second click.
      row.addEventListener('click', () => {
        page.activeId = layer.id;
        for (const other of list.children) other.classList.toggle('active', other === row);
      });
      row.addEventListener('dblclick', () => { renameLayer(layer); });
      return row;
    });
    list.replaceChildren(...rows);
    if (held) giveListFocus(list, held);
  }

  // A burst of pointer moves draws once, on the next animation frame.
  const dirty = { canvas: false, hover: false, list: false, thumbOf: null };
  let frame = 0;

  function requestFrame() {
    if (frame) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      const { canvas, hover, list, thumbOf } = dirty;
      dirty.canvas = false;
      dirty.hover = false;
      dirty.list = false;
      dirty.thumbOf = null;
      if (canvas) renderCanvas();
      if (canvas || hover) renderHover();
      if (list) renderLayerList();
      else if (thumbOf) renderLayerThumbnail(thumbOf);
    });
  }

  function requestRender(withList) {
    dirty.canvas = true;
    dirty.list = dirty.list || withList;
    requestFrame();
  }

  function requestHover() {
    dirty.hover = true;
    requestFrame();
  }

  function render() {
    drawnRulers = null;
    renderCanvas();
    renderHover();
    renderLayerList();
  }

  // ---- loading and saving ----

  function renderSaveTitle() {
    const saved = page.savedProfileId !== null;
    $('draw-save').title = saved ? 'Update crosshair' : 'Save as crosshair';
  }

  function loadRaster(raster, name, profileId) {
    const copy = raster ? Raster.clone(raster) : Raster.createRaster(NEW_SIDE, NEW_SIDE);
    page.layers = [makeLayer('Layer 1', copy)];
    page.activeId = page.layers[0].id;
    page.layerCounter = 1;
    page.undo = [];
    page.redo = [];
    held = new WeakSet();
    cancelGesture();
    page.savedProfileId = profileId === undefined || profileId === null ? null : profileId;
    $('draw-name').value = name === undefined || name === null ? '' : String(name);
    fitZoom();
    renderUndoButtons();
    renderSaveTitle();
    renderShapePreview();
    render();
  }

  // A profile whose picture cannot be read is left alone (false).
  function loadProfile(profile) {
    if (!profile) return false;
    const raster = root.App.profileToRaster(profile);
    if (!raster) return false;
    loadRaster(raster, profile.name, profile.id);
    return true;
  }

  // The flattened picture as getRaster gives it, for the screen: a stroke
  // changes only the active layer, so the composite of the layers below it
  // is kept while they stay the same rasters at the same visibility and
  // opacity (`kept`), and each redraw blends only the active layer and those above.
  function shownPicture() {
    const { width, height } = baseSize();
    const at = page.layers.findIndex((l) => l.id === page.activeId);
    if (at <= 0) return getRaster();
    const lower = page.layers.slice(0, at);
    const key = lower.flatMap((l) => [l.raster, l.visible, l.opacity]);
    if (!kept || kept.key.length !== key.length || kept.key.some((part, i) => part !== key[i])
      || kept.raster.width !== width || kept.raster.height !== height) {
      kept = { key, raster: Raster.composite(lower, width, height) };
    }
    return Raster.composite(page.layers.slice(at), width, height, kept.raster);
  }

  function getRaster() {
    const { width, height } = baseSize();
    return Raster.composite(page.layers, width, height);
  }

  function getName() {
    return $('draw-name').value.trim();
  }

  function hook(member, ...args) {
    const cursor = root.Cursor;
    if (cursor && typeof cursor[member] === 'function') cursor[member](...args);
  }

  let saving = false;

  async function save() {
    if (saving) return;
    saving = true;
    const button = $('draw-save');
    button.disabled = true;
    const App = root.App;
    try {
      const profiles = Array.isArray(App.state.profiles) ? App.state.profiles : [];
      const existing = page.savedProfileId === null ? null
        : profiles.find((p) => p && p.id === page.savedProfileId) || null;
      const picture = getRaster();
      const now = Date.now();
      const name = getName() || `Custom ${new Date().toLocaleString()}`;
      const whole = (v) => Number.isInteger(v) && v >= 0;
      const profile = {
        id: existing ? existing.id : newId(),
        name,
        width: picture.width,
        height: picture.height,
        pixels: Raster.rasterToBase64(picture),
        favorite: existing ? existing.favorite === true : false,
        createdAt: existing && whole(existing.createdAt) ? existing.createdAt : now,
        updatedAt: now,
      };
      let answer;
      try {
        answer = await root.pexlor.saveProfile(profile);
        if (!existing) await root.pexlor.setActiveProfile(profile.id);
      } catch (error) {
        App.showRefusal(error, 'Could not save crosshair');
        return;
      }
      page.savedProfileId = profile.id;
      renderSaveTitle();
      try {
        await App.refreshState();
      } catch (error) {
        // The save itself went through; the next snapshot brings the page along.
        console.warn('the crosshair was saved but the state could not be reloaded', error);
      }
      App.toast(existing ? `Updated "${name}"` : `Saved "${name}"`);
      hook('onDrawSaved', answer || profile);
    } finally {
      saving = false;
      button.disabled = false;
    }
  }

  async function freshCanvas() {
    const yes = await root.App.confirmText('New canvas', 'Start a fresh canvas? The current drawing will be cleared.', 'Start fresh');
    if (!yes) return;
    loadRaster(Raster.createRaster(NEW_SIDE, NEW_SIDE), '');
    hook('onDrawReset');
  }

  // ---- start-up ----

  function init() {
    if (page.layers.length === 0) freshLayers();
    fitZoom();
    const select = $('draw-shape');
    for (const shape of Raster.SHAPES) {
      const option = document.createElement('option');
      option.value = shape.id;
      option.textContent = shape.name;
      select.appendChild(option);
    }
    select.value = 'cross';

    const canvas = $('draw-canvas');
    canvas.addEventListener('pointerdown', onPointerDown);
    canvas.addEventListener('pointermove', onPointerMove);
    canvas.addEventListener('pointerup', endGesture);
    canvas.addEventListener('pointercancel', endGesture);
    canvas.addEventListener('pointerleave', onPointerLeave);
    wireStagePanning();

    for (const button of document.querySelectorAll('#draw-tools [data-tool]')) {
      button.addEventListener('click', () => setTool(button.dataset.tool));
    }
    $('draw-color').addEventListener('input', () => { renderShapePreview(); renderBrushBadges(); });
    $('draw-new').addEventListener('click', freshCanvas);
    $('draw-save').addEventListener('click', save);
    $('draw-align-all').addEventListener('click', () => centre({ all: true, x: true, y: true }));
    $('draw-align-h').addEventListener('click', () => centre({ x: true }));
    $('draw-align-v').addEventListener('click', () => centre({ y: true }));
    $('draw-zoom-in').addEventListener('click', () => zoomBy(ZOOM_STEP));
    $('draw-zoom-out').addEventListener('click', () => zoomBy(1 / ZOOM_STEP));
    $('draw-undo').addEventListener('click', () => stepHistory(page.undo, page.redo));
    $('draw-redo').addEventListener('click', () => stepHistory(page.redo, page.undo));
    $('draw-layer-add').addEventListener('click', addLayer);
    $('draw-layer-duplicate').addEventListener('click', duplicateLayer);
    $('draw-layer-delete').addEventListener('click', deleteLayer);
    $('draw-layer-clear').addEventListener('click', clearLayer);
    wirePopovers();

    setTool(page.tool);
    renderUndoButtons();
    renderBrushBadges();
    renderSaveTitle();
    renderShapePreview();
    render();
  }

  const Draw = {
    loadRaster,
    loadProfile,
    getRaster,
    getName,
    setTool,
    render,
    undoBytes,
    toolRanges: TOOL_RANGES,
  };

  root.Draw = Draw;
  root.App.registerPage({
    init,
    viewChanged(view) { if (view === 'draw') render(); },
    // The canvas takes its colours from the theme.
    themeChanged: render,
  });
})(typeof globalThis !== 'undefined' ? globalThis : this);
