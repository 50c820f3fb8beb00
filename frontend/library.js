// Library: the crosshair library as a grid of cards. It holds no data of its
// own; every change goes out through the bridge and comes back as a state
// snapshot, after which the grid is rebuilt if what it shows changed. Names and messages from outside
// only ever reach the page as text.
(function (root) {
  'use strict';

  const $ = (id) => document.getElementById(id);
  const THUMB_SIDE = 90;
  const LONG_CODE = 100000;
  const COPIED_LOOK_MS = 1200;

  let favoritesOnly = false;

  const isAnimated = (p) => Boolean(p && p.animation && Array.isArray(p.animation.frames) && p.animation.frames.length > 1);
  const quoted = (name) => `"${name === undefined || name === null ? '' : String(name)}"`;

  // The text a rejected call carries, or the fallback.
  const failureText = (error, fallback) => root.App.rejectionText(error) || fallback;
  const refused = (error) => root.App.showRefusal(error);

  const hasError = (answer) => Boolean(answer && typeof answer === 'object' && answer.error !== undefined && answer.error !== null);

  // ---- thumbnails ----

  // Drawn thumbnails by (id, updatedAt, width, height); a rebuilt grid
  // reuses the drawings.
  let thumbnails = new Map();

  function thumbnailKey(p) {
    return JSON.stringify([p.id, p.updatedAt, p.width, p.height]);
  }

  function markEmpty(canvas) {
    // Unreadable pixels: the card stays, so the profile can still be deleted.
    canvas.width = 1;
    canvas.height = 1;
    canvas.style.width = '';
    canvas.style.height = '';
    canvas.classList.add('empty');
  }

  // A card's canvas gets its size at once and its picture later: the pixels
  // are decoded and scaled off the grid's own task, those in view first, so
  // a large library shows its first screen without waiting for the rest.
  function drawThumbnail(profile) {
    const canvas = document.createElement('canvas');
    canvas.className = 'card-thumb-canvas';
    const { width, height } = profile;
    if (typeof profile.pixels !== 'string' || !Number.isInteger(width) || !Number.isInteger(height) || width <= 0 || height <= 0) {
      markEmpty(canvas);
      return canvas;
    }
    const scale = THUMB_SIDE / Math.max(width, height);
    const tw = Math.max(1, Math.round(width * scale));
    const th = Math.max(1, Math.round(height * scale));
    canvas.width = tw;
    canvas.height = th;
    canvas.style.width = `${tw}px`;
    canvas.style.height = `${th}px`;
    canvas.classList.toggle('crisp', scale >= 1);
    canvas.dataset.pending = '';
    queueThumbnail({ canvas, profile, tw, th, shrinks: scale < 1, bitmap: null });
    return canvas;
  }

  // ---- thumbnail queue ----

  // A thumbnail is decoded into a scaled bitmap even while the page is
  // hidden, but drawn into its canvas only while the page is shown: each
  // drawn canvas costs the browser a copy of its own when it is first shown,
  // and a whole screen of them at once would hold the first frame.
  const SLICE_MS = 12;     // work per task, well under a frame
  const IN_FLIGHT = 16;    // scalings handed to the browser at once
  const waiting = [];      // to decode, in grid order
  const decoded = [];      // to draw, in the order they were decoded
  const inView = new Set();   // cards near the view, watched from when they are made
  let running = 0;
  let scheduled = false;
  const viewWatch = typeof IntersectionObserver === 'function'
    ? new IntersectionObserver((entries) => {
      for (const e of entries) {
        if (e.isIntersecting) inView.add(e.target); else inView.delete(e.target);
      }
      schedule();
    }, { rootMargin: '200px' })
    : null;

  const pageShown = () => {
    const view = $('view-library');
    return Boolean(view && view.classList.contains('active'));
  };

  function queueThumbnail(job) {
    waiting.push(job);
    schedule();
  }

  // No thumbnail work while a grid is being made: until it is whole, a
  // canvas it takes over from the grid before is out of the document for a
  // while, and would be taken for one dropped.
  function schedule() {
    if (scheduled || building) return;
    const drawable = decoded.length > 0 && pageShown();
    if (!drawable && (waiting.length === 0 || running >= IN_FLIGHT)) return;
    scheduled = true;
    setTimeout(pump, 0);
  }

  // The first job in view, else the first; -1 when there is none.
  function pick(list, inViewOnly) {
    // The canvas sits in its card's thumbnail box.
    const at = list.findIndex((job) => job.canvas.parentNode && inView.has(job.canvas.parentNode.parentNode));
    if (at >= 0 || inViewOnly) return at;
    return list.length > 0 ? 0 : -1;
  }

  function pump() {
    scheduled = false;
    if (building) return;
    const shown = pageShown();
    for (let i = decoded.length - 1; i >= 0; i--) {
      if (!decoded[i].canvas.isConnected) finish(decoded.splice(i, 1)[0]);
    }
    const until = performance.now() + SLICE_MS;
    while (performance.now() < until) {
      // What shows first: drawing a decoded thumbnail in view, then decoding
      // one in view, then the rest in grid order.
      let at = shown ? pick(decoded, true) : -1;
      if (at >= 0) {
        draw(decoded.splice(at, 1)[0]);
        continue;
      }
      if (running < IN_FLIGHT && waiting.length > 0) {
        decode(waiting.splice(pick(waiting, false), 1)[0]);
        continue;
      }
      at = shown ? pick(decoded, false) : -1;
      if (at < 0) break;
      draw(decoded.splice(at, 1)[0]);
    }
    schedule();
  }

  function finish(job) {
    delete job.canvas.dataset.pending;
    if (job.bitmap) job.bitmap.close();
    job.bitmap = null;
  }

  // A canvas the grid has dropped since is never shown again: a new grid
  // draws its own.
  function decode(job) {
    if (!job.canvas.isConnected) {
      finish(job);
      return;
    }
    running++;
    scaled(job).then((bitmap) => {
      job.bitmap = bitmap;
      decoded.push(job);
    }, () => {
      markEmpty(job.canvas);
      finish(job);
    }).finally(() => {
      running--;
      schedule();
    });
  }

  async function scaled({ profile, tw, th, shrinks }) {
    const raster = root.App.profileToRaster(profile);
    if (!raster) throw new Error('unreadable pixels');
    const data = raster.data instanceof Uint8ClampedArray ? raster.data : new Uint8ClampedArray(raster.data);
    const picture = new ImageData(data, raster.width, raster.height);
    // The browser scales a shrinking picture smoothly on its own threads; a
    // growing one is drawn cell by cell below.
    return shrinks
      ? createImageBitmap(picture, { resizeWidth: tw, resizeHeight: th, resizeQuality: 'high' })
      : createImageBitmap(picture);
  }

  function draw(job) {
    const ctx = job.canvas.getContext('2d');
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(job.bitmap, 0, 0, job.tw, job.th);
    job.canvas.dataset.drawn = '';
    finish(job);
  }

  // A canvas already drawn for the same key is taken over from the grid
  // before; one canvas sits in one card, so a second card with the same key
  // draws anew.
  function thumbnailFor(profile, build) {
    const key = thumbnailKey(profile);
    const cached = build.previous.get(key);
    if (cached && !build.used.has(key)) {
      build.used.set(key, cached);
      return cached;
    }
    const canvas = drawThumbnail(profile);
    if (!build.used.has(key)) build.used.set(key, canvas);
    return canvas;
  }

  // ---- cards ----

  function iconButton(className, title, icon) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = className;
    button.title = title;
    button.setAttribute('aria-label', title);
    button.appendChild(root.UI.icon(icon));
    return button;
  }

  // A card shows its actions only while hovered or holding the focus, and a
  // dialog one of them opens takes the focus: the card keeps them shown until
  // that dialog is settled, so the focus can go back to the action.
  function keepActionsShown(node, settled) {
    node.classList.add('holds-dialog');
    settled.finally(() => node.classList.remove('holds-dialog'));
  }

  function onClick(button, action) {
    button.addEventListener('click', (e) => {
      e.stopPropagation();
      action();
    });
  }

  // Every card starts as a copy of one made once: a copy is several times
  // cheaper than making each element and its icons again.
  let cardShape = null;

  function div(className) {
    const node = document.createElement('div');
    node.className = className;
    return node;
  }

  function emptyCard() {
    if (!cardShape) {
      const node = div('library-card');
      node.tabIndex = 0;
      node.setAttribute('role', 'button');
      const actions = div('card-actions');
      for (const [action, title, icon] of [['share', 'Share / Copy code', 'share'], ['edit', 'Edit', 'edit'], ['delete', 'Delete', 'delete']]) {
        const button = iconButton('card-action', title, icon);
        button.dataset.action = action;
        actions.appendChild(button);
      }
      node.append(iconButton('card-star', 'Favorite', 'star'), div('card-thumb'), div('card-name'), div('card-size'), actions);
      cardShape = node;
    }
    return cardShape.cloneNode(true);
  }

  // A card shows the profile last given to it: a snapshot that keeps a
  // profile's id keeps its card and changes only what differs, where making
  // the grid anew would lay out and paint every card in view again.
  const cardParts = new WeakMap();

  function card() {
    const node = emptyCard();
    const [star, thumb, name, size, actions] = node.children;
    const [share, edit, remove] = actions.children;
    const parts = { profile: null, star, thumb, name, size, edit, badge: null };
    cardParts.set(node, parts);
    onClick(star, () => {
      const { profile } = parts;
      root.pexlor.saveProfile({ ...profile, favorite: profile.favorite !== true }).catch(refused);
    });
    onClick(share, () => keepActionsShown(node, shareProfile(parts.profile)));
    onClick(edit, () => editProfile(parts.profile));
    onClick(remove, () => keepActionsShown(node, deleteProfile(parts.profile)));
    const activate = () => { root.pexlor.setActiveProfile(parts.profile.id).catch(refused); };
    node.addEventListener('click', activate);
    node.addEventListener('keydown', (e) => {
      if (e.target !== node || (e.key !== 'Enter' && e.key !== ' ')) return;
      e.preventDefault();
      activate();
    });
    return node;
  }

  const setText = (node, text) => { if (node.textContent !== text) node.textContent = text; };
  const setTitle = (node, text) => { if (node.title !== text) node.title = text; };

  function fill(node, profile, build) {
    const parts = cardParts.get(node);
    parts.profile = profile;
    const id = String(profile.id);
    if (node.dataset.profileId !== id) node.dataset.profileId = id;
    node.classList.toggle('active', profile.id === root.App.state.activeProfileId);

    const animated = isAnimated(profile);
    if (animated && !parts.badge) {
      parts.badge = document.createElement('span');
      parts.badge.className = 'card-badge';
      parts.badge.textContent = 'GIF';
      node.prepend(parts.badge);
    } else if (!animated && parts.badge) {
      parts.badge.remove();
      parts.badge = null;
    }
    const favorite = profile.favorite === true;
    parts.star.classList.toggle('on', favorite);
    parts.star.setAttribute('aria-pressed', String(favorite));

    const canvas = thumbnailFor(profile, build);
    if (parts.thumb.firstChild !== canvas) parts.thumb.replaceChildren(canvas);
    const name = profile.name === undefined || profile.name === null ? '' : String(profile.name);
    setText(parts.name, name);
    setTitle(parts.name, name);
    setText(parts.size, `${profile.width}×${profile.height}`);
    parts.edit.disabled = animated;
    setTitle(parts.edit, animated ? 'Animated crosshairs cannot be edited' : 'Edit');
    return node;
  }

  // The grid's first new cards are made in its own task, more than a large
  // window shows; the rest follow in slices that leave the page free between
  // them (they lie below the view, where nothing of them is laid out).
  const FIRST_CARDS = 48;
  let building = null;

  // The card for the next profile: the first card of the grid before with
  // its id, else a new one while `most` allows.
  function makeCards(build, most, until) {
    const cards = [];
    let made = 0;
    while (build.at < build.list.length) {
      const profile = build.list[build.at];
      const kept = build.cards.get(String(profile.id));
      let node = kept && kept.shift();
      if (!node) {
        if (made >= most || (made > 0 && performance.now() >= until)) break;
        node = card();
        made++;
      }
      cards.push(fill(node, profile, build));
      build.at++;
    }
    return cards;
  }

  // The grid made to hold `cards` in order, moving only what moved: a node
  // taken out and put back is laid out anew.
  function place(grid, cards) {
    const wanted = new Set(cards);
    const heir = focusHeir(grid, wanted);
    for (const child of Array.from(grid.children)) {
      if (wanted.has(child)) continue;
      child.remove();
      if (viewWatch) viewWatch.unobserve(child);
    }
    let at = grid.firstElementChild;
    for (const node of cards) {
      if (node === at) {
        at = at.nextElementSibling;
        continue;
      }
      grid.insertBefore(node, at);
      if (viewWatch) viewWatch.observe(node);
    }
    if (heir) heir.focus();
  }

  // Where the focus goes when the card holding it leaves the grid (deleted):
  // the next card that stays, else the one before, else the grid, rather
  // than the page's body. Null when no leaving card holds it.
  function focusHeir(grid, wanted) {
    const held = document.activeElement;
    const gone = held && grid.contains(held) ? held.closest('.library-card') : null;
    if (!gone || wanted.has(gone)) return null;
    for (let node = gone.nextElementSibling; node; node = node.nextElementSibling) if (wanted.has(node)) return node;
    for (let node = gone.previousElementSibling; node; node = node.previousElementSibling) if (wanted.has(node)) return node;
    return grid;
  }

  // The rest in a later task, or the thumbnails once the grid is whole.
  function nextPart(build, grid) {
    building = build.at < build.list.length ? build : null;
    if (building) setTimeout(() => moreCards(build, grid), 0);
    else schedule();
  }

  function moreCards(build, grid) {
    if (building !== build) return;
    const cards = makeCards(build, Infinity, performance.now() + SLICE_MS);
    grid.append(...cards);
    if (viewWatch) for (const node of cards) viewWatch.observe(node);
    nextPart(build, grid);
  }

  function refresh() {
    const grid = $('library-grid');
    if (!grid) return;
    const profiles = Array.isArray(root.App.state.profiles) ? root.App.state.profiles : [];
    const shown = profiles.filter((p) => p && typeof p === 'object' && (!favoritesOnly || p.favorite === true));
    const parts = [favoritesOnly, root.App.state.activeProfileId, ...shown];
    root.App.rebuildWhenChanged(grid, parts, () => {
      // A grid replaced before it was whole leaves its canvases to this one too.
      const previous = building ? new Map([...building.previous, ...thumbnails]) : thumbnails;
      const cards = new Map();
      for (const node of grid.children) {
        const id = node.dataset.profileId;
        if (!cards.has(id)) cards.set(id, []);
        cards.get(id).push(node);
      }
      const build = { list: shown, at: 0, previous, used: new Map(), cards };
      thumbnails = build.used;
      place(grid, makeCards(build, FIRST_CARDS, Infinity));
      nextPart(build, grid);
      return null;
    });
    $('library-empty').hidden = shown.length > 0;
  }

  // ---- actions ----

  function editProfile(profile) {
    if (root.Draw && root.Draw.loadProfile(profile) !== false) root.App.switchView('draw');
  }

  function newCrosshair() {
    root.Draw.loadRaster(root.Raster.createRaster(64, 64), '');
    root.App.switchView('draw');
  }

  async function deleteProfile(profile) {
    const yes = await root.App.confirmText('Delete crosshair', `Delete ${quoted(profile.name)}? This cannot be undone.`);
    if (yes) root.pexlor.deleteProfile(profile.id).catch(refused);
  }

  async function addFromDisk() {
    let answer;
    try {
      answer = await root.pexlor.addFileFromDisk();
    } catch (error) {
      root.App.toast(failureText(error, 'Could not add crosshair'), true);
      return;
    }
    if (hasError(answer)) messageDialog('Could not add crosshair', answer.error);
  }

  // ---- dialogs ----

  let closeOpenModal = null;

  // The dimming overlay with one wide box; a click beside the box or Escape
  // closes it. `closed` settles once it is closed and the focus given back.
  function modal(heading) {
    if (closeOpenModal) closeOpenModal();
    const frame = root.App.dialogFrame(heading);
    const { overlay, box } = frame;
    box.classList.add('wide');
    const onKey = (e) => {
      if (e.key === 'Escape') { e.preventDefault(); close(); }
    };
    let gone;
    const closed = new Promise((resolve) => { gone = resolve; });
    function close() {
      if (!overlay.isConnected) return;
      frame.close();
      document.removeEventListener('keydown', onKey, true);
      if (closeOpenModal === close) closeOpenModal = null;
      gone();
    }
    overlay.addEventListener('click', (e) => { if (e.target === overlay) close(); });
    document.addEventListener('keydown', onKey, true);
    frame.open();
    closeOpenModal = close;
    return { overlay, box, close, closed };
  }

  const paragraph = (text) => root.App.dialogMessage(text);
  const button = (text, kind) => root.App.dialogButton(text, kind);
  const actionsRow = (...buttons) => root.App.dialogActions(...buttons);
  const messageDialog = (title, message) => root.App.alertText(title, message);

  // ---- clipboard ----

  async function writeClipboard(text) {
    const clipboard = root.navigator && root.navigator.clipboard;
    if (clipboard && typeof clipboard.writeText === 'function') {
      try {
        await clipboard.writeText(text);
        return true;
      } catch { /* falls back below */ }
    }
    const focused = document.activeElement;
    const area = document.createElement('textarea');
    area.value = text;
    area.readOnly = true;
    area.setAttribute('aria-hidden', 'true');
    area.className = 'offscreen-copy';
    document.body.appendChild(area);
    area.select();
    let copied = false;
    try {
      copied = document.execCommand('copy') === true;
    } catch {
      copied = false;
    }
    area.remove();
    if (focused && typeof focused.focus === 'function') focused.focus();
    return copied;
  }

  async function readClipboard() {
    const clipboard = root.navigator && root.navigator.clipboard;
    if (!clipboard || typeof clipboard.readText !== 'function') return null;
    try {
      return await clipboard.readText();
    } catch {
      return null;
    }
  }

  // ---- share ----

  // (Named with a trailing underscore: `share` is the card's button.)
  // Settles once the dialog it opens, if any, is closed.
  async function shareProfile(profile) {
    let answer;
    try {
      answer = await root.pexlor.exportProfileCode(profile.id);
    } catch (error) {
      root.App.toast(failureText(error, 'Could not share crosshair'), true);
      return;
    }
    if (hasError(answer)) {
      await messageDialog('Could not share', answer.error);
      return;
    }
    if (!answer || typeof answer.code !== 'string') return;
    await openShareDialog(profile, answer.code);
  }

  function openShareDialog(profile, code) {
    const { box, closed } = modal(`Share ${quoted(profile.name)}`);
    box.classList.add('share-dialog');
    const row = document.createElement('div');
    row.className = 'code-row';
    const field = document.createElement('input');
    field.type = 'text';
    field.className = 'dialog-input code-field';
    field.readOnly = true;
    field.spellcheck = false;
    field.value = code;
    field.setAttribute('aria-label', 'Share code');
    const copy = document.createElement('button');
    copy.type = 'button';
    copy.className = 'icon-button copy-button';
    copy.title = 'Copy code';
    copy.setAttribute('aria-label', 'Copy code');
    copy.appendChild(root.UI.icon('copy'));
    row.append(field, copy);

    const hint = paragraph(`This code is large — ${quoted('Save .pexlor file…')} is easier to share.`);
    hint.classList.add('share-hint');
    hint.hidden = code.length <= LONG_CODE;

    const saveFile = button('Save .pexlor file…', 'ghost');
    const closeButton = button('Close', 'primary');
    box.append(paragraph('Send this code to another Pexlor user. They can paste it into Library → Paste code…'),
      row, hint, actionsRow(saveFile, closeButton));

    let copiedTimer = null;
    copy.addEventListener('click', async () => {
      if (await writeClipboard(code)) {
        root.App.toast('Share code copied');
        copy.classList.add('copied');
        clearTimeout(copiedTimer);
        copiedTimer = setTimeout(() => copy.classList.remove('copied'), COPIED_LOOK_MS);
      } else {
        field.focus();
        field.select();
        root.App.toast('Press Ctrl+C to copy', true);
      }
    });
    saveFile.addEventListener('click', async () => {
      let answer;
      try {
        answer = await root.pexlor.exportProfile(profile.id);
      } catch (error) {
        root.App.toast(failureText(error, 'Could not save file'), true);
        return;
      }
      if (hasError(answer)) messageDialog('Could not share', answer.error);
    });
    const close = closeOpenModal;
    closeButton.addEventListener('click', () => close());

    copy.focus();
    writeClipboard(code).then((copied) => {
      if (copied) root.App.toast('Share code copied');
      copy.focus();
    });
    return closed;
  }

  // ---- paste ----

  function openPasteDialog() {
    const { box, close } = modal('Paste crosshair code');
    box.classList.add('paste-dialog');
    const text = document.createElement('p');
    text.className = 'dialog-message';
    const code = (t) => {
      const c = document.createElement('code');
      c.textContent = t;
      return c;
    };
    text.append('Paste a share code (starts with ', code('PEXLOR1.'), ') or the contents of a ', code('.pexlor'), ' file.');
    const row = document.createElement('div');
    row.className = 'code-row';
    const field = document.createElement('input');
    field.type = 'text';
    field.className = 'dialog-input code-field';
    field.placeholder = 'PEXLOR1.…';
    field.spellcheck = false;
    field.setAttribute('aria-label', 'Share code');
    const paste = document.createElement('button');
    paste.type = 'button';
    paste.className = 'icon-button paste-button';
    paste.title = 'Paste from clipboard';
    paste.setAttribute('aria-label', 'Paste from clipboard');
    paste.appendChild(root.UI.icon('paste'));
    row.append(field, paste);
    const cancel = button('Cancel', 'ghost');
    const importButton = button('Import', 'primary');
    box.append(text, row, actionsRow(cancel, importButton));

    paste.addEventListener('click', async () => {
      const clip = await readClipboard();
      if (typeof clip === 'string' && clip.trim() !== '') {
        field.value = clip.trim();
        field.blur();
        root.App.toast('Pasted from clipboard');
      } else {
        field.focus();
        root.App.toast('Press Ctrl+V to paste', true);
      }
    });

    const refuse = (message) => {
      field.focus();
      field.select();
      root.App.toast(message, true);
    };

    async function importCode() {
      if (importButton.disabled) return;
      const value = field.value.trim();
      if (value === '') {
        field.focus();
        return;
      }
      importButton.disabled = true;
      importButton.textContent = 'Importing…';
      let answer;
      try {
        answer = await root.pexlor.importProfileCode(value);
      } catch (error) {
        refuse(failureText(error, 'Could not import crosshair'));
        return;
      } finally {
        importButton.disabled = false;
        importButton.textContent = 'Import';
      }
      if (hasError(answer)) {
        refuse(String(answer.error));
        return;
      }
      if (answer && answer.id !== undefined && answer.id !== null) {
        close();
        root.App.toast(`Imported ${quoted(answer.name)}`);
      }
    }

    importButton.addEventListener('click', importCode);
    field.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        importCode();
      }
    });
    cancel.addEventListener('click', () => close());
    field.focus();
  }

  // ---- start-up ----

  function init() {
    $('library-new').addEventListener('click', newCrosshair);
    $('library-add').addEventListener('click', addFromDisk);
    $('library-paste').addEventListener('click', openPasteDialog);
    const favorites = $('library-favorites');
    favorites.checked = false;
    favorites.addEventListener('change', () => {
      favoritesOnly = favorites.checked;
      refresh();
    });
    refresh();
  }

  root.App.registerPage({
    init,
    render: refresh,
    // Thumbnails decoded while the page was hidden are drawn after its first frame.
    viewChanged(view) { if (view === 'library') requestAnimationFrame(schedule); },
  });
})(typeof globalThis !== 'undefined' ? globalThis : this);
