'use strict';
// Driven by run-audio-e2e.sh: pexlor.exe runs under Wine with the audio radar
// on in its store while a tone plays into the default sound output; the page
// opened from its launch URL must receive the analysed frames.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { execFileSync, spawn, spawnSync } = require('node:child_process');
const { launchBrowser } = require('../ui/harness.js');
const { eventually } = require('./eventually.js');

const FRAME_KEYS = ['running', 'left', 'right', 'direction', 'energy', 'leftThud', 'rightThud',
  'leftTexture', 'rightTexture', 'leftSnap', 'rightSnap', 'seq'];

const until = (what, probe, timeoutMs = 30000) => eventually(what, probe, timeoutMs);

let browser;
let page;
let quietLevel;

before(async () => {
  const launchFile = process.env.PEXLOR_E2E_LAUNCH_FILE;
  const lines = await until('the launch file', () => fs.existsSync(launchFile) && fs.readFileSync(launchFile, 'utf8'));
  const launchUrl = lines.split('\n').find((line) => line.startsWith('--app=')).slice('--app='.length);
  browser = await launchBrowser();
  page = await (await browser.newContext()).newPage();
  await page.goto(launchUrl);
  await page.waitForFunction(() => typeof window.__PEXLOR_HOST__ === 'object');
  await page.evaluate(() => {
    window.audioFrames = [];
    return window.__PEXLOR_HOST__.listen('audio:frame', ({ payload }) => window.audioFrames.push(payload));
  });
});

after(async () => {
  if (browser) await browser.close();
});

// Whatever Wine's WASAPI answers: a running capture with frames, or a
// failure that is shown in the status, retried quietly and never flooding the log.
let captureStatus;

test('capture starts with the program while the radar is on', async () => {
  const state = await page.evaluate(() => window.__PEXLOR_HOST__.invoke('state_get'));
  assert.equal(state.settings.audio.overlayEnabled, true);
  captureStatus = await until('a capture status', async () => {
    const { audioStatus } = await page.evaluate(() => window.__PEXLOR_HOST__.invoke('state_get'));
    return (audioStatus.running || audioStatus.error !== null) && audioStatus;
  });
  console.log(`audio status under Wine: ${JSON.stringify(captureStatus)}`);
  if (captureStatus.running) {
    assert.equal(captureStatus.error, null);
    assert.ok(captureStatus.sampleRate > 0 && captureStatus.channels > 0);
  } else {
    assert.equal(typeof captureStatus.error, 'string');
  }
});

test('frames reach the page while capture runs, and a failure is retried quietly', async () => {
  if (!captureStatus.running) {
    // Three more retries: the same text, no frame, one log line.
    await new Promise((resolve) => setTimeout(resolve, 3500));
    const { audioStatus } = await page.evaluate(() => window.__PEXLOR_HOST__.invoke('state_get'));
    assert.equal(audioStatus.running, false);
    assert.equal(audioStatus.error, captureStatus.error);
    assert.equal(await page.evaluate(() => window.audioFrames.length), 0);
    const log = fs.readFileSync(process.env.PEXLOR_E2E_LOG, 'utf8');
    const lines = log.split('\n').filter((line) => line.includes('audio capture stopped:'));
    assert.equal(lines.length, 1, lines.join('\n'));
    return;
  }
  const started = Date.now();
  const count = await until('twenty frames', async () => {
    const n = await page.evaluate(() => window.audioFrames.length);
    return n >= 20 && n;
  });
  const frames = await page.evaluate(() => window.audioFrames.slice());
  console.log(`audio:frame under Wine: ${count} frames in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  for (const frame of frames) {
    assert.deepEqual(Object.keys(frame), FRAME_KEYS);
    assert.equal(frame.running, true);
    assert.equal(frame.left.length, 128);
  }
  // A 1 kHz tone at half scale: its band stands well above the floor on both sides.
  const last = frames[frames.length - 1];
  assert.ok(Math.max(...last.left) > -30, `left bands ${Math.max(...last.left)}`);
  assert.ok(Math.max(...last.right) > -30, `right bands ${Math.max(...last.right)}`);
});

test('the radar panel is on the X screen', () => {
  const ppm = execFileSync('import', ['-window', 'root', '-depth', '8', 'ppm:-'], { maxBuffer: 64 << 20 });
  const header = ppm.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/);
  const width = Number(header[1]);
  const height = Number(header[2]);
  const pixels = ppm.subarray(header[0].length);
  const square = (cx, cy, visit) => {
    for (let y = Math.max(0, cy - 100); y < Math.min(height, cy + 100); y++) {
      for (let x = cx - 100; x < cx + 100; x++) {
        const i = (y * width + x) * 3;
        visit((pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2]);
      }
    }
  };
  // The desktop's own colour, from a bare square lower left.
  const counts = new Map();
  square(150, height - 150, (rgb) => counts.set(rgb, (counts.get(rgb) || 0) + 1));
  const desktop = [...counts.entries()].sort((a, b) => b[1] - a[1])[0][0];
  // The radar: centred at (0.5, 0.12) of the screen, 220 px across by default.
  let drawn = 0;
  square(Math.round(width * 0.5), Math.round(height * 0.12), (rgb) => { if (rgb !== desktop) drawn++; });
  console.log(`radar area: ${drawn} of 40000 pixels differ from the desktop (#${desktop.toString(16)})`);
  assert.ok(drawn > 2000, 'the radar draws in its place');
});

// What reaches the null sink from before `during` starts until `settled`
// resolves and `seconds` more have passed: the recording's path.
async function monitor(seconds, during, settled = async () => {}, sink = 'pexlor_null') {
  const recording = `${process.env.PEXLOR_E2E_WORK}/monitor.wav`;
  fs.rmSync(recording, { force: true });
  // Small fragments: by default the server hands a recorder seconds of audio
  // at a time, so a short window can end with nothing written, and what is
  // still in the server's buffer when the recorder stops is lost.
  const recorder = spawn('parec', [`--device=${sink}.monitor`, '--latency-msec=20', '--file-format=wav', recording],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  let recorderErrors = '';
  recorder.stderr.on('data', (chunk) => { recorderErrors += chunk; });
  const ended = new Promise((resolve) => recorder.on('exit', resolve));
  // Connected once the file holds a tenth of a second past its header; on a
  // loaded machine that can take far longer than a fixed wait.
  const written = () => (fs.existsSync(recording) ? fs.statSync(recording).size : 0);
  await until('the recorder to write samples', () => {
    assert.equal(recorder.exitCode, null, `parec ended early: ${recorderErrors}`);
    return written() > 44 + 48000 * 4 / 10;
  }, 15000);
  await during();
  await settled();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  recorder.kill('SIGINT');
  await ended;
  assert.ok(written() > 44, `parec wrote nothing: ${recorderErrors || 'no message'}`);
  return recording;
}

// The recording band-passed around the bind's 440 Hz note (the tone at
// 1 kHz falls outside): its RMS level in dB.
function noteLevel(recording) {
  const stats = spawnSync('sox', [recording, '-n', 'sinc', '300-600', 'stats'], { encoding: 'utf8' }).stderr;
  const level = stats.match(/^RMS lev dB\s+(-?[\d.]+|-inf)/m);
  assert.ok(level, `sox stats of the recording:\n${stats}`);
  return level[1] === '-inf' ? -Infinity : Number(level[1]);
}

// How long the note sounds in the recording: from the first to the last
// moment its band stands above `thresholdDb`, in seconds.
function noteSeconds(recording, thresholdDb) {
  const trim = ['silence', '1', '0.005', `${thresholdDb}d`];
  const stat = spawnSync('sox', [recording, '-n', 'sinc', '300-600', ...trim, 'reverse', ...trim, 'reverse', 'stat'],
    { encoding: 'utf8' }).stderr;
  const length = stat.match(/^Length \(seconds\):\s+([\d.]+)/m);
  assert.ok(length, `sox stat of the note:\n${stat}`);
  return Number(length[1]);
}

async function monitorLevel(seconds, during, settled, sink) {
  return noteLevel(await monitor(seconds, during, settled, sink));
}

test('a sound bind whose Ogg file carries cover art plays through the sound output', async () => {
  const invoke = (command, args) => page.evaluate(([c, a]) => window.__PEXLOR_HOST__.invoke(c, a), [command, args]);
  const bind = { id: 'e2e-cover', name: 'Cover', kind: 'sound', hotkey: '', asset: 'e2e-cover.ogg', volume: 1 };
  assert.equal((await invoke('bind_save', { bind })).id, 'e2e-cover');
  const quiet = await monitorLevel(1.5, async () => {});
  // The first sound opens the output, which Wine can take seconds to do on a
  // loaded machine: the note is heard from then on.
  const opened = () => until('the sound output to open', () => {
    const log = fs.readFileSync(process.env.PEXLOR_E2E_LOG, 'utf8');
    assert.ok(!log.includes('could not open an audio output device'), log);
    return log.includes('sound output opened:');
  }, 20000);
  const played = await monitorLevel(2.5, () => invoke('bind_trigger', { id: 'e2e-cover' }), opened);
  console.log(`440 Hz band on the sound output: ${quiet} dB before, ${played} dB while the bind plays`);
  assert.ok(played > quiet + 20, 'the note plays');
  assert.ok(!fs.readFileSync(process.env.PEXLOR_E2E_LOG, 'utf8').includes('could not decode'), 'the file decodes');
  // Still answering after the file was decoded to its end.
  assert.equal((await invoke('state_get')).binds.some((b) => b.id === 'e2e-cover'), true);
  quietLevel = quiet;
});

// Between sounds the output's stream is stopped: after an idle stretch the
// next sound starts it again and is heard whole, the 1.5 s note from its
// first moment to its last.
test('a sound after an idle stretch is heard whole', async () => {
  const invoke = (command, args) => page.evaluate(([c, a]) => window.__PEXLOR_HOST__.invoke(c, a), [command, args]);
  await new Promise((resolve) => setTimeout(resolve, 5000));
  const recording = await monitor(2.5, () => invoke('bind_trigger', { id: 'e2e-cover' }));
  const level = noteLevel(recording);
  const threshold = Math.max(quietLevel + 10, (level + quietLevel) / 2);
  const seconds = noteSeconds(recording, threshold.toFixed(1));
  console.log(`the note after an idle stretch: ${level} dB, heard for ${seconds} s above ${threshold.toFixed(1)} dB`);
  assert.ok(level > quietLevel + 20, 'the note plays');
  assert.ok(Math.abs(seconds - 1.5) < 0.05, `the note is heard whole: ${seconds} s of 1.5 s`);
});

// The user's output device changes. Under Wine the default endpoint is the
// sound server's default sink. The only sink unloaded is a headset pulled:
// with nowhere to move the stream, the server ends it and the stream fails.
// (With another sink left, the server moves the stream there instead.)
const pactl = (...args) => execFileSync('pactl', args, { encoding: 'utf8' });
const logLines = (text) => fs.readFileSync(process.env.PEXLOR_E2E_LOG, 'utf8').split('\n').filter((line) => line.includes(text));

// How long the sound that `start` starts took, by the program's log.
async function soundThreadMs(what, start) {
  const played = logLines('sound played to its end in ').length;
  await start();
  const line = await until(`${what} to end`, () => logLines('sound played to its end in ')[played], 15000);
  return Number(line.match(/in (\d+) ms/)[1]);
}

// A stereo null sink plugged in and made the default: the 440 Hz band of the next sound on it.
async function levelOnNewSink(sink, invoke) {
  pactl('load-module', 'module-null-sink', `sink_name=${sink}`, 'rate=48000', 'channels=2');
  pactl('set-default-sink', sink);
  return monitorLevel(2.5, () => invoke('bind_trigger', { id: 'e2e-cover' }), undefined, sink);
}

test('the output device pulled mid-sound: that sound ends on time and the next plays on the new default', async () => {
  const invoke = (command, args) => page.evaluate(([c, a]) => window.__PEXLOR_HOST__.invoke(c, a), [command, args]);
  const bind = { id: 'e2e-long', name: 'Long', kind: 'sound', hotkey: '', asset: 'e2e-long.ogg', volume: 1 };
  assert.equal((await invoke('bind_save', { bind })).id, 'e2e-long');
  const first = pactl('list', 'short', 'modules').split('\n').find((line) => line.includes('sink_name=pexlor_null'));
  const ms = await soundThreadMs('the 3-s sound', async () => {
    await invoke('bind_trigger', { id: 'e2e-long' });
    await new Promise((resolve) => setTimeout(resolve, 1000));
    pactl('unload-module', first.split('\t')[0]);
  });
  const stopped = logLines('the sound output stopped:');
  console.log(`the 3-s sound with its device pulled after 1 s ended in ${ms} ms; ${stopped.join(' | ') || 'no stop logged'}`);
  assert.equal(stopped.length, 1, 'the stream on the pulled device failed, once');
  assert.ok(ms <= 3000 + 100, `the sound's thread ended ${ms} ms after it started`);
  const level = await levelOnNewSink('pexlor_second', invoke);
  console.log(`440 Hz band on the new default sink: ${level} dB`);
  assert.ok(level > quietLevel + 20, 'the next sound plays on the new default');
});

test('the default output switched between sounds: the next sound is on the new default', async () => {
  const invoke = (command, args) => page.evaluate(([c, a]) => window.__PEXLOR_HOST__.invoke(c, a), [command, args]);
  pactl('load-module', 'module-null-sink', 'sink_name=pexlor_third', 'rate=44100', 'channels=1');
  pactl('set-default-sink', 'pexlor_third');
  // The stream of the sound before has stopped lingering.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const level = await monitorLevel(2.5, () => invoke('bind_trigger', { id: 'e2e-cover' }), undefined, 'pexlor_third');
  const reopened = logLines('sound output opened:').pop();
  console.log(`440 Hz band on the sink made the default between sounds: ${level} dB; ${reopened}`);
  assert.ok(level > quietLevel + 20, 'the sound plays on the new default');
});

// No output device at all (every sink unloaded): a sound warns once and still
// ends on time; a sink plugged in afterwards plays the next one.
test('with no output device a sound ends on time, and the next plays on a sink plugged in afterwards', async () => {
  const invoke = (command, args) => page.evaluate(([c, a]) => window.__PEXLOR_HOST__.invoke(c, a), [command, args]);
  for (const line of pactl('list', 'short', 'modules').split('\n').filter((l) => l.includes('module-null-sink'))) {
    pactl('unload-module', line.split('\t')[0]);
  }
  // The stream of the sound before has stopped lingering.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const warned = logLines('could not open an audio output device').length;
  const ms = await soundThreadMs('the sound with no device', () => invoke('bind_trigger', { id: 'e2e-cover' }));
  const warnings = logLines('could not open an audio output device');
  console.log(`a 1.5-s sound with no output device ended in ${ms} ms; ${warnings.slice(warned).join(' | ') || 'warned before'}`);
  assert.ok(warnings.length >= 1 && warnings.length <= warned + 1, warnings.join('\n'));
  assert.ok(ms <= 1500 + 150, `the sound's thread ended ${ms} ms after it started`);
  const level = await levelOnNewSink('pexlor_plugged', invoke);
  console.log(`440 Hz band on the sink plugged in: ${level} dB`);
  assert.ok(level > quietLevel + 20, 'the sound plays on the sink plugged in');
});

test('the page closes', async () => {
  await page.close();
});
