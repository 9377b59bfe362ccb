'use strict';
// The target scripts' shared part (scripts/targets/common.sh) for a user who
// is not root: the cache falls back to the user's own, or the script stops
// at once naming WLAN_WATCH_CACHE; a missing Debian package is named, never
// installed. Run as the unprivileged user "nobody" (setpriv), so only where
// the suite runs as root.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { root } = require('./helpers');

const NOBODY = 65534;
const setpriv = process.platform === 'linux' && spawnSync('setpriv', ['--version']).status === 0;
const skip = !setpriv || process.getuid() !== 0 ? 'needs root and setpriv to run as another user' : false;

// A folder of nobody's own, and one nobody cannot write.
function folders(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wlan-watch-scripts-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.chmodSync(dir, 0o755);
  const own = path.join(dir, 'own');
  const closed = path.join(dir, 'closed');
  fs.mkdirSync(own);
  fs.chownSync(own, NOBODY, NOBODY);
  fs.mkdirSync(closed, { mode: 0o755 });
  return { own, closed };
}

// Sources common.sh as nobody with exactly this environment, then runs `then`.
function asNobody(env, then = 'printf "%s\\n" "$CACHE"') {
  const script = `. ${JSON.stringify(path.join(root, 'scripts', 'targets', 'common.sh'))}; ${then}`;
  return spawnSync('setpriv', [`--reuid=${NOBODY}`, `--regid=${NOBODY}`, '--clear-groups', 'bash', '-c', script], {
    encoding: 'utf8', env: { PATH: process.env.PATH, ...env }, timeout: 30000,
  });
}

test('the cache for a user who cannot write /var/cache/wlan-watch', { skip }, (t) => {
  const { own, closed } = folders(t);
  const cases = [
    { name: 'XDG_CACHE_HOME', env: { XDG_CACHE_HOME: own, HOME: closed }, cache: path.join(own, 'wlan-watch') },
    { name: 'HOME', env: { HOME: own }, cache: path.join(own, '.cache', 'wlan-watch') },
    { name: 'WLAN_WATCH_CACHE', env: { WLAN_WATCH_CACHE: path.join(own, 'chosen'), HOME: closed },
      cache: path.join(own, 'chosen'), quiet: true },
    { name: 'an unwritable WLAN_WATCH_CACHE', env: { WLAN_WATCH_CACHE: closed, HOME: own }, fails: /WLAN_WATCH_CACHE=/ },
    { name: 'no user cache to write', env: { HOME: closed }, fails: /set WLAN_WATCH_CACHE/ },
    { name: 'no HOME at all', env: {}, fails: /set WLAN_WATCH_CACHE/ },
  ];
  for (const { name, env, cache, quiet, fails } of cases) {
    const result = asNobody(env);
    if (fails) {
      assert.equal(result.status, 1, `${name}: ${result.stdout}`);
      assert.match(result.stderr, fails, name);
      assert.equal(result.stdout, '', name);
      continue;
    }
    assert.equal(result.status, 0, `${name}: ${result.stderr}`);
    assert.equal(result.stdout.trim(), cache, name);
    assert.ok(fs.statSync(cache).isDirectory(), name);
    if (quiet) assert.equal(result.stderr, '', name);
    else assert.match(result.stderr, /WLAN_WATCH_CACHE chooses another/, name);
  }
  // A script run from one that chose the cache takes the same, silently.
  const nested = asNobody({ HOME: own }, `bash -c '. ${path.join(root, 'scripts', 'targets', 'common.sh')}; echo "$CACHE"'`);
  assert.equal(nested.stdout.trim(), path.join(own, '.cache', 'wlan-watch'));
  assert.equal(nested.stderr.match(/chooses another/g).length, 1, nested.stderr);
});

test('a missing Debian package is named for a user who cannot install it', { skip }, (t) => {
  const { own } = folders(t);
  const result = asNobody({ HOME: own }, 'apt_need wlan-watch-no-such-tool pkg-one pkg-two; echo unreachable');
  assert.equal(result.status, 1);
  assert.doesNotMatch(result.stdout, /unreachable/);
  assert.match(result.stderr, /wlan-watch-no-such-tool is missing/);
  assert.match(result.stderr, /apt-get install --no-install-recommends pkg-one pkg-two/);
  // Present already: nothing to say.
  assert.equal(asNobody({ HOME: own }, 'apt_need bash bash && echo present').stdout.trim(), 'present');
});

// What `npm pack` runs (scripts/prebuild.sh) installs nothing as root
// unless asked: it stops with the apt-get line to run. A stand-in apt-get
// first in PATH notes any call.
test('root, in a script that installs only when asked: the apt-get line, and apt-get runs only under CI=true or WLAN_WATCH_INSTALL=1',
  { skip: process.platform !== 'linux' || process.getuid() !== 0 ? 'needs root' : false }, (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wlan-watch-apt-'));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    const calls = path.join(dir, 'calls');
    fs.writeFileSync(path.join(dir, 'apt-get'), `#!/bin/sh\necho "$*" >> ${JSON.stringify(calls)}\n`, { mode: 0o755 });
    const common = path.join(root, 'scripts', 'targets', 'common.sh');
    const cases = [
      { name: 'not asked', env: {}, installs: false },
      { name: 'CI=true', env: { CI: 'true' }, installs: true },
      { name: 'WLAN_WATCH_INSTALL=1', env: { WLAN_WATCH_INSTALL: '1' }, installs: true },
      { name: 'CI=1, which is not the flag', env: { CI: '1' }, installs: false },
    ];
    for (const { name, env, installs } of cases) {
      fs.rmSync(calls, { force: true });
      const result = spawnSync('bash', ['-c',
        `APT_ONLY_WHEN_ASKED=1; . ${JSON.stringify(common)}; apt_need wlan-watch-no-such-tool pkg-one pkg-two; echo done`], {
        encoding: 'utf8', timeout: 30000,
        env: { PATH: `${dir}:${process.env.PATH}`, HOME: dir, WLAN_WATCH_CACHE: dir, ...env },
      });
      const called = fs.existsSync(calls) ? fs.readFileSync(calls, 'utf8') : '';
      if (installs) {
        assert.equal(result.status, 0, `${name}: ${result.stderr}`);
        assert.match(called, /install -y -q --no-install-recommends pkg-one pkg-two/, name);
      } else {
        assert.equal(result.status, 1, name);
        assert.equal(called, '', `${name}: apt-get was not run`);
        assert.match(result.stderr, /`apt-get install --no-install-recommends pkg-one pkg-two`/, name);
        assert.match(result.stderr, /WLAN_WATCH_INSTALL=1/, name);
      }
    }
    // prebuild.sh, which `npm pack` runs, is such a script.
    assert.match(fs.readFileSync(path.join(root, 'scripts', 'prebuild.sh'), 'utf8'),
      /^APT_ONLY_WHEN_ASKED=1\n\. "\$\(dirname "\$0"\)\/targets\/common\.sh"$/m);
  });
