'use strict';
// Every code block of README.md and docs/watch.md, as it stands: each
// JavaScript and TypeScript block runs in a child process, where 'wlan-watch'
// resolves to this checkout, driven by the simulated service where it needs
// events; a block that shows a value is compared with the real one. The
// shell blocks (installing, packing, `npm test`) are what CI and the
// packed-package check run; the command's usage line is compared in
// cli.test.js.
const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const { root, buildDir, hasWifiStack, runNode } = require('./helpers');

const sim = require(`${root}/sim`);
const { watch, interfaces } = require(`${root}/watch`);

// [file, language, first line, text] of every fenced block.
function blocks(file) {
  const text = fs.readFileSync(path.join(root, file), 'utf8');
  return [...text.matchAll(/^```(\w*)\n([\s\S]*?)^```$/gm)].map(([, lang, body]) => [file, lang, body.split('\n')[0], body]);
}
const all = [...blocks('README.md'), ...blocks('docs/watch.md')];
const block = (file, first) => {
  const found = all.filter(([f, , line]) => f === file && line === first);
  assert.equal(found.length, 1, `one block of ${file} begins with the line ${first}`);
  return found[0][3];
};

// The children run in another folder: a build folder chosen for the suite
// (the sanitizers') is named absolutely.
const buildEnv = process.env.WLAN_WATCH_BUILD_DIR ? { WLAN_WATCH_BUILD_DIR: buildDir } : {};

// A folder inside the package, where its own name resolves.
function folder(t) {
  fs.mkdirSync(path.join(root, 'build'), { recursive: true });
  const dir = fs.mkdtempSync(path.join(root, 'build', 'readme-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// Runs `block` as file `name` in a fresh folder, through `driver` (an ES
// module given the block's URL as BLOCK) when given; no simulator unless
// the driver loads it.
function run(t, name, text, driver, env = {}) {
  const dir = folder(t);
  fs.writeFileSync(path.join(dir, name), text);
  let main = path.join(dir, name);
  if (driver) {
    main = path.join(dir, 'driver.mjs');
    fs.writeFileSync(main, `const BLOCK = ${JSON.stringify(`./${name}`)};\n${driver}`);
  }
  const result = runNode([main], { cwd: dir, env: { WLAN_WATCH_SIMULATE: '', ...buildEnv, ...env } });
  return { ...result, dir };
}

// Under Wine the simulated adapter has no alias (Wine's IP helper knows
// none of it): null where it would be named.
const alias = process.platform === 'win32' ? null : 'Wi-Fi';

const watcherExample = "import { watch } from 'wlan-watch/watch'; // CommonJS: require('wlan-watch/watch')";

// The driver's tools: the simulated service, started before the block runs.
const withSim = `import { createRequire } from 'module';
const sim = createRequire(import.meta.url)('wlan-watch/sim');
const turn = () => new Promise(setImmediate);
`;

// The first module's snippets: one event under the simulator; without Wi-Fi
// the error record's message (and the process would stay alive: ended here
// once it is printed).
const listenerDriver = `${withSim}
await import(BLOCK);
sim.connect({ ssid: 'home' });
await sim.settle();
process.exit(0);
`;
const noWifiDriver = `const printed = new Promise((resolve) => {
  const error = console.error;
  console.error = (...args) => { error(...args); resolve(); };
});
await import(BLOCK);
await printed;
process.exit(0);
`;

describe('README.md', () => {
  const snippets = [
    ['the first snippet', "import { addEventListener } from 'wlan-watch'; // or require('wlan-watch')", 'first.mjs'],
    ['the API snippet', "const { addEventListener } = require('wlan-watch');", 'api.cjs'],
  ];
  for (const [what, first, name] of snippets) {
    test(`${what}: an event under the simulator; without Wi-Fi, "wlan open handle error"`, (t) => {
      const text = block('README.md', first);
      const driven = run(t, name, text, listenerDriver);
      assert.equal(driven.status, 0, driven.stderr);
      assert.equal(driven.stdout, 'wlan_notification_acm_connection_complete\n');
      if (hasWifiStack) return;
      const bare = run(t, name, text, noWifiDriver);
      assert.equal(bare.status, 0, bare.stderr);
      assert.equal(bare.stderr, 'wlan open handle error\n');
    });
  }

  test('the TypeScript snippet compiles under strict and runs', (t) => {
    const ts = require('typescript');
    const text = block('README.md', "import { addEventListener } from 'wlan-watch';");
    const options = { strict: true, module: ts.ModuleKind.NodeNext, moduleResolution: ts.ModuleResolutionKind.NodeNext,
      target: ts.ScriptTarget.ES2022, types: [], noEmit: true };
    const dir = folder(t);
    const file = path.join(dir, 'snippet.mts');
    fs.writeFileSync(file, text);
    const program = ts.createProgram([file], options);
    const problems = ts.getPreEmitDiagnostics(program).map((d) => ts.flattenDiagnosticMessageText(d.messageText, '\n'));
    assert.deepEqual(problems, []);
    const js = ts.transpileModule(text, { compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 } })
      .outputText;
    const result = run(t, 'snippet.mjs', js, listenerDriver);
    assert.equal(result.status, 0, result.stderr);
    assert.equal(result.stdout, 'wlan_notification_acm_connection_complete\n');
  });


  test('the watcher example without Wi-Fi: one error line that says what to do, and a non-zero exit by itself',
    { skip: hasWifiStack && 'this machine has a Wi-Fi stack' }, (t) => {
      const result = run(t, 'example.mjs', block('README.md', watcherExample));
      assert.equal(result.signal, null, 'ended by itself');
      assert.equal(result.status, 1);
      assert.equal(result.stdout, '');
      const lines = result.stderr.split('\n');
      assert.equal(lines.length, 2, result.stderr);
      assert.match(lines[0], process.platform === 'linux' ? /no nl80211 Wi-Fi stack.*WLAN_WATCH_SIMULATE=1/ : /WlanOpenHandle/);
    });

  test('the watcher example under the simulator: the state from \'ready\', then joined and left, and it ends by itself', (t) => {
    // The network changes once the example has printed the state.
    const driver = `${withSim}
const state = new Promise((resolve) => {
  const log = console.log;
  console.log = (...args) => { log(...args); console.log = log; resolve(); };
});
await import(BLOCK);
await state;
sim.connect({ ssid: 'home', bssid: '02:00:00:00:02:00' });
sim.disconnect({ reason: 0x7f010003 });
`;
    const result = run(t, 'example.mjs', block('README.md', watcherExample), driver);
    assert.equal(result.signal, null, 'ended by itself');
    assert.equal(result.status, 0, result.stderr);
    assert.deepEqual(result.stdout.split('\n'), [`${alias} disconnected null`, 'joined home 02:00:00:00:02:00',
      'left home Deauthenticated because sending station is leaving (or has left)', '']);
  });

  test('the for await example: the record, then the abort\'s AbortError is caught, and it ends', (t) => {
    const driver = `${withSim}
const done = import(BLOCK);
while (sim.stats().registrations === 0) await turn();
sim.scan();
sim.connect({ ssid: 'home' });
await done;
`;
    const result = run(t, 'stream.mjs', block('README.md', "import { watch } from 'wlan-watch/watch';"), driver);
    assert.equal(result.status, 0, result.stderr);
    assert.equal(result.stdout, `scan-complete ${alias} null\nconnected ${alias} home\n`);
  });

  test('loading the controller, by require and by import', (t) => {
    const text = block('README.md', "const sim = require('wlan-watch/sim'); // loading it starts the service");
    const imported = /\/\/ or: (import .*;)$/m.exec(text)[1];
    for (const [name, source] of [['sim.cjs', `${text}console.log(typeof sim.connect);\n`],
      ['sim.mjs', `${imported}\nconsole.log(typeof connect, typeof settle);\n`]]) {
      const result = run(t, name, source);
      assert.equal(result.status, 0, `${name}: ${result.stderr}`);
      assert.match(result.stdout, /^function( function)?\n$/, name);
    }
  });

  test('the node:test file passes and ends by itself', (t) => {
    const dir = folder(t);
    fs.writeFileSync(path.join(dir, 'wifi.test.js'), block('README.md', '// test/wifi.test.js'));
    // Without the parent's test context, the child reports in TAP of its own.
    const env = { ...process.env, ...buildEnv };
    delete env.NODE_TEST_CONTEXT;
    const result = spawnSync(process.execPath, ['--test', '--test-reporter=tap', 'wifi.test.js'],
      { cwd: dir, encoding: 'utf8', timeout: 60000, env });
    assert.equal(result.signal, null, `did not end by itself: ${result.stdout}${result.stderr}`);
    assert.equal(result.status, 0, result.stdout + result.stderr);
    assert.match(result.stdout, /# pass 1\n/);
    assert.match(result.stdout, /# fail 0\n/);
  });

  test('the command\'s sample output is what --simulate prints, but for the times',
    { skip: alias === null && 'the simulated adapter has no name here' }, () => {
    const sample = all.find(([file, lang, first]) => file === 'README.md' && lang === '' && /^\d{4}-/.test(first))[3];
    const result = runNode([path.join(root, 'bin', 'wlan-watch.js'), '--simulate', '--cycles', '1']);
    assert.equal(result.status, 0, result.stderr);
    const untimed = (text) => text.replace(/^\S+Z /gm, '');
    assert.equal(untimed(result.stdout), untimed(sample));
  });
});

describe('docs/watch.md', () => {
  test('the record shown is a disconnected record of the simulator, but for its time and reason text', async () => {
    sim.resetState();
    const watcher = watch();
    const got = new Promise((resolve) => watcher.once('disconnected', resolve));
    sim.connect({ ssid: 'home', profile: 'home' });
    sim.disconnect({ reason: 229377 });
    const record = await got;
    watcher.close();
    const text = block('docs/watch.md', '{');
    // The block as a value: its Buffer as printed, its text elided.
    const shown = new Function('Buffer', `return (${text.replace(/<Buffer ([\da-f ]+)>/, "Buffer.from('$1'.replace(/ /g, ''), 'hex')")});`)(Buffer);
    assert.equal(typeof record.reason.text, 'string');
    assert.deepEqual(Object.keys(shown), Object.keys(record));
    const named = { ...shown.interface, name: alias };
    assert.deepEqual({ ...record, time: shown.time, reason: { ...record.reason, text: '...' } }, { ...shown, interface: named });
  });

  test('the entries of interfaces() have the keys shown, in order', async () => {
    const keys = /^\[\{ (.*) \}\]$/.exec(block('docs/watch.md', '[{ id, name, description, state, ssid, ssidBytes, bssid, profile, radio }]').trim())[1].split(', ');
    const list = await interfaces();
    assert.ok(list.length > 0);
    for (const entry of list) assert.deepEqual(Object.keys(entry), keys);
  });
});

test('every block is one of those above', () => {
  // Their first lines; the shell blocks and the usage line are run elsewhere.
  const known = [
    // README.md
    "import { addEventListener } from 'wlan-watch'; // or require('wlan-watch')", 'npm install wlan-watch',
    'npm ci && npm pack                            # in the clone: wlan-watch-<version>.tgz',
    'npm install && npm start   # build, then watch the simulated Wi-Fi service',
    "const { addEventListener } = require('wlan-watch');", "import { addEventListener } from 'wlan-watch';",
    watcherExample, "import { watch } from 'wlan-watch/watch';",
    'wlan-watch [--json] [--count N] [--simulate [--cycles N]] [--record FILE] [--help]', '2026-12-24T00:40:00.120Z Wi-Fi is disconnected',
    "const sim = require('wlan-watch/sim'); // loading it starts the service", '// test/wifi.test.js',
    // docs/watch.md
    '{', '[{ id, name, description, state, ssid, ssidBytes, bssid, profile, radio }]',
  ];
  assert.deepEqual(all.map(([, , first]) => first), known);
});
