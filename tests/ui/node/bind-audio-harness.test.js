'use strict';
// The bind and audio status commands through the native command harness:
// per command its answer, what reached the overlay and the page, the store
// file and the files of the assets folder.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { skip, run } = require('../harness-run.js');

const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==', 'base64');
const OFF_MESSAGE = 'Equalizer APO is not installed, or its config folder is not writable.';

// The output cut at each answer: the reply and what happened since the one before.
function steps(output) {
  const list = [];
  let since = [];
  for (const line of output) {
    if ('answer' in line || 'rejected' in line) {
      list.push({ reply: line, overlay: since.filter((l) => l.overlay).map((l) => l.overlay),
        events: since.filter((l) => l.event).map((l) => l.event), lines: since });
      since = [];
    } else {
      since.push(line);
    }
  }
  return list;
}

const bind = (id, kind, extra = {}) => ({ id, name: `Bind ${id}`, kind, hotkey: '', ...extra });
const save = (b) => ({ command: 'bind_save', args: { bind: b } });
const put = (folder, name, bytes) => {
  fs.mkdirSync(path.dirname(path.join(folder, name)), { recursive: true });
  fs.writeFileSync(path.join(folder, name), bytes);
};

const cases = [
  {
    name: 'bind_save stores, pushes and publishes; a blank id or a bind that does not read changes nothing',
    lines: [save(bind('t1', 'text', { text: 'EZ', color: null, note: 'dropped' })), save(bind(' \t', 'text')),
      save(bind('t2', 'text', { width: -1 })), save(bind('t2', 'text', { width: 10.5 }))],
    check({ s, store }) {
      assert.equal(s[0].reply.answer.id, 't1');
      assert.equal(s[0].reply.answer.note, undefined);
      assert.deepEqual(s[0].overlay, ['SetBinds', 'SetStatus']);
      assert.deepEqual(s[0].events, ['state:changed']);
      assert.deepEqual(s[1], { reply: { answer: null }, overlay: [], events: [], lines: [] });
      for (const r of [s[2], s[3]]) {
        assert.match(r.reply.rejected, /^invalid args `bind` for command `bind_save`: /);
        assert.deepEqual(r.lines, []);
      }
      assert.deepEqual(store.binds.map((b) => [b.id, b.text, 'color' in b]), [['t1', 'EZ', false]]);
    },
  },
  {
    name: 'bind_add_image copies the picked picture into the assets folder; a text named .png or a cancel adds nothing',
    setup: (d) => { put(d, 'picked/dot.png', PNG); put(d, 'picked/words.png', 'just words'); },
    lines: (d) => [{ dialogAnswer: path.join(d, 'picked/dot.png') }, { command: 'bind_add_image' },
      { dialogAnswer: path.join(d, 'picked/words.png') }, { command: 'bind_add_image' },
      { dialogAnswer: null }, { command: 'bind_add_image' }],
    check({ s, store, assets }) {
      const added = s[0].reply.answer;
      assert.deepEqual([added.name, added.kind, added.width, added.height, added.animated], ['dot', 'image', 1, 1, false]);
      assert.match(added.asset, /^[0-9a-z]+-[0-9a-z]+\.png$/);
      assert.deepEqual(s[0].lines[0].dialog,
        { kind: 'open', title: 'Add a bind image', filters: [{ name: 'Images', extensions: ['png', 'jpg', 'jpeg', 'bmp', 'webp', 'gif'] }] });
      assert.deepEqual(s[0].events, ['state:changed']);
      assert.ok(s[0].overlay.includes('SetBinds'));
      assert.match(s[1].reply.answer.error, /^Could not read the image: /);
      assert.deepEqual([s[1].overlay, s[1].events], [[], []]);
      assert.equal(s[2].reply.answer, null);
      assert.deepEqual(Object.keys(assets), [added.asset]);
      assert.ok(assets[added.asset].equals(PNG), 'the asset holds the picked bytes');
      assert.deepEqual(store.binds.map((b) => b.id), [added.id]);
    },
  },
  {
    name: 'bind_add_sound takes any content; bind_trigger plays only an exact sound bind and shows the rest',
    setup: (d) => put(d, 'picked/.wav', 'not audio at all'),
    lines: (d) => [{ dialogAnswer: path.join(d, 'picked/.wav') }, { command: 'bind_add_sound' },
      save(bind('s1', 'sound', { asset: 'x.ogg' })), save(bind('S2', 'Sound', { asset: 'x.ogg' })),
      { command: 'bind_trigger', args: { id: 's1' } }, { command: 'bind_trigger', args: { id: 'S2' } },
      { command: 'bind_trigger', args: { id: 'nobody' } }, { command: 'bind_trigger', args: { id: 7 } }],
    check({ s, assets }) {
      const added = s[0].reply.answer;
      assert.deepEqual([added.name, added.kind, added.width, added.height, added.volume], ['.wav', 'sound', 0, 0, 0]);
      assert.equal(s[0].lines[0].dialog.title, 'Add a bind sound');
      assert.match(added.asset, /^[0-9a-z]+-[0-9a-z]+$/, 'no extension: the id alone');
      assert.equal(assets[added.asset].toString(), 'not audio at all');
      assert.deepEqual(s[3].lines, [{ playBindSound: 'x.ogg' }], 'the sound bind s1 plays its file');
      assert.deepEqual(s[4].overlay, ['TriggerBind']);
      assert.deepEqual(s[5].overlay, ['TriggerBind']);
      for (const r of s.slice(3, 6)) assert.deepEqual([r.reply, r.events], [{ answer: null }, []]);
      assert.match(s[6].reply.rejected, /`id`.*`bind_trigger`/);
    },
  },
  {
    name: 'bind_preview and bind_delete keep to the assets folder; a shared asset outlives its first bind',
    setup: (d) => { put(d, 'pexlor/assets/shared.png', PNG); put(d, 'outside.png', 'keep me'); },
    lines: [save(bind('a', 'image', { asset: 'shared.png' })), save(bind('b', 'image', { asset: 'shared.png' })),
      save(bind('evil', 'image', { asset: '../../outside.png' })), save(bind('snd', 'sound', { asset: 'shared.png' })),
      { command: 'bind_preview', args: { id: 'a' } }, { command: 'bind_preview', args: { id: 'evil' } },
      { command: 'bind_preview', args: { id: 'snd' } },
      { command: 'bind_delete', args: { id: 'evil' } }, { command: 'bind_delete', args: { id: 'a' } },
      { command: 'bind_preview', args: { id: 'b' } }, { command: 'bind_delete', args: { id: 'snd' } },
      { command: 'bind_delete', args: { id: 'b' } }, { command: 'bind_delete', args: { id: 'unknown' } }],
    check({ s, store, assets, outside }) {
      const url = `data:image/png;base64,${PNG.toString('base64')}`;
      assert.deepEqual(s[4].reply.answer, { dataUrl: url });
      assert.deepEqual(s[4].lines, []);
      assert.equal(s[5].reply.answer, null);
      assert.equal(s[6].reply.answer, null);
      assert.deepEqual(s[9].reply.answer, { dataUrl: url }, 'b still names the file');
      for (const r of [s[7], s[8], s[10], s[11], s[12]]) {
        assert.equal(r.reply.answer, true);
        assert.deepEqual(r.events, ['state:changed']);
      }
      assert.deepEqual(store.binds, []);
      assert.deepEqual(assets, {});
      assert.deepEqual(outside, ['outside.png']);
    },
  },
  {
    name: 'audio_update: radar-only keys take the quick path, others publish, a forced-off enhancement is told',
    lines: [{ command: 'audio_update', args: { partial: { overlaySize: 500 } } },
      { command: 'audio_update', args: { partial: {} } },
      { command: 'audio_update', args: { partial: 'overlaySize' } },
      { command: 'audio_update', args: { partial: { overlaySize: 'big' } } },
      { command: 'audio_update', args: { partial: { enabled: true, mine: 1 } } },
      { command: 'audio_status' }],
    check({ s, store }) {
      assert.equal(s[0].reply.answer.overlaySize, 400);
      assert.deepEqual([s[0].overlay, s[0].events], [['SetAudio'], []]);
      assert.deepEqual(s[1].overlay, ['SetHotkeys', 'SetAudio', 'SetStatus']);
      assert.deepEqual(s[1].events, ['state:changed']);
      assert.deepEqual(s[2].reply.answer, { error: 'Audio update must be an object.' });
      assert.deepEqual(s[3].reply.answer, { error: 'Invalid audio settings.' });
      for (const r of [s[2], s[3]]) assert.deepEqual(r.lines, []);
      assert.equal(s[4].reply.answer.enabled, false);
      assert.equal(s[4].reply.answer.mine, 1);
      assert.equal(s[4].lines.find((l) => l.event === 'state:changed').payload.audioStatus.apo.error, OFF_MESSAGE);
      assert.equal(s[5].reply.answer.apo.error, OFF_MESSAGE);
      assert.deepEqual(s[5].lines, []);
      assert.equal(store.settings.audio.overlaySize, 400);
      assert.equal(store.settings.audio.enabled, false);
      assert.equal(store.settings.audio.mine, 1);
    },
  },
  {
    name: 'the radar switch, the Radar page and the frame: each answers the AudioStatus after its steps',
    lines: [{ command: 'audio_set_overlay', args: { enabled: true } },
      { command: 'audio_set_view_active', args: { active: true } },
      { command: 'audio_latest_frame' }, { command: 'audio_refresh_status' }, { command: 'audio_status' },
      { command: 'audio_set_view_active', args: { active: 'no' } }],
    check({ s, store }) {
      for (const r of s.slice(0, 2).concat(s.slice(3, 5))) {
        assert.deepEqual(Object.keys(r.reply.answer).sort(), ['apo', 'channels', 'error', 'running', 'sampleRate']);
      }
      assert.ok(s[0].overlay.includes('SetAudio'));
      assert.ok(s[0].lines.some((l) => l.tray && l.tray[2] === true), 'the tray shows the radar on');
      for (const r of [s[0], s[1], s[3]]) assert.deepEqual(r.events, ['state:changed']);
      const frame = s[2].reply.answer;
      assert.deepEqual(frame.left, Array(128).fill(-80));
      assert.equal(frame.running, false);
      assert.equal(frame.seq, 0);
      assert.deepEqual(s[2].events, []);
      assert.deepEqual(s[4].lines, []);
      assert.match(s[5].reply.rejected, /`active`.*`audio_set_view_active`/);
      assert.equal(store.settings.audio.overlayEnabled, true);
    },
  },
];

for (const c of cases) {
  test(c.name, { skip }, () => {
    // A state_get first cuts off what start-up sent.
    const lines = (d) => [{ command: 'state_get' }, ...(typeof c.lines === 'function' ? c.lines(d) : c.lines)];
    const result = run(lines, { setup: c.setup });
    assert.equal(result.status, 0);
    c.check({ s: steps(result.output).slice(1), ...result });
  });
}
