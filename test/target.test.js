'use strict';
// Target names: target.js (binding.js, scripts/build.js, the tests) and
// cmake/TargetName.cmake (the built files' names) agree; the header reader
// names the CPU of real built files and of every header the loader may meet;
// the C library check tells musl from glibc by the executable's loader, else
// by ldd.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { root, buildDir, target, elfExecutable } = require('./helpers');
const { targetOf, fileTarget, mismatchOf, interpreterOf, libcOf } = require('../target');

const cmake = spawnSync('cmake', ['--version']).status === 0;

test('CMake names every system and CPU as target.js does', { skip: !cmake && 'no cmake' }, () => {
  // [CMAKE_SYSTEM_NAME, CMAKE_SYSTEM_PROCESSOR] as the toolchains and hosts
  // report them, beside process.platform and process.arch.
  const cases = [
    ['Windows', 'AMD64', 'win32', 'x64'],
    ['Windows', 'x86_64', 'win32', 'x64'],
    ['Windows', 'ARM64', 'win32', 'arm64'],
    ['Linux', 'x86_64', 'linux', 'x64'],
    ['Linux', 'aarch64', 'linux', 'arm64'],
    ['Darwin', 'arm64', 'darwin', 'arm64'],
    ['FreeBSD', 'amd64', 'freebsd', 'x64'],
  ];
  for (const [system, processor, platform, arch] of cases) {
    const result = spawnSync('cmake', [`-DSYSTEM=${system}`, `-DPROCESSOR=${processor}`, '-P',
      path.join(root, 'cmake', 'TargetName.cmake')], { encoding: 'utf8' });
    assert.equal(result.status, 0, result.stderr);
    assert.equal(result.stderr.trim(), targetOf(platform, arch), `${system} ${processor}`);
  }
});

test('the built module carries this target\'s name and machine', () => {
  const file = path.join(buildDir, `${target}.node`);
  assert.ok(fs.existsSync(file), file);
  const built = fileTarget(file);
  assert.equal(built.format, process.platform === 'win32' ? 'PE' : 'ELF');
  assert.equal(built.arch, process.arch);
  assert.equal(mismatchOf(file), null);
});

// The first bytes of an ELF or PE file with the given machine.
function elf(machine, { bigEndian = false } = {}) {
  const buf = Buffer.alloc(64);
  buf.writeUInt32BE(0x7f454c46, 0);
  buf[4] = 2;
  buf[5] = bigEndian ? 2 : 1;
  if (bigEndian) buf.writeUInt16BE(machine, 18);
  else buf.writeUInt16LE(machine, 18);
  return buf;
}
function pe(machine) {
  const buf = Buffer.alloc(0x100);
  buf.writeUInt16LE(0x5a4d, 0);
  buf.writeUInt32LE(0x80, 0x3c);
  buf.writeUInt32LE(0x4550, 0x80);
  buf.writeUInt16LE(machine, 0x84);
  return buf;
}

test('headers of every kind: the CPU named, and a mismatch only where there is one', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wlan-watch-target-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const cases = [
    // [name, bytes, reading, [platform, arch] it loads in]
    ['ELF x86-64', elf(62), { format: 'ELF', arch: 'x64' }, ['linux', 'x64']],
    ['ELF AArch64', elf(183), { format: 'ELF', arch: 'arm64' }, ['linux', 'arm64']],
    ['ELF s390x, big-endian', elf(22, { bigEndian: true }), { format: 'ELF', arch: 's390x' }, ['linux', 's390x']],
    ['ELF of a CPU Node has no name for', elf(0x1234), { format: 'ELF', arch: undefined }, null],
    ['PE x64', pe(0x8664), { format: 'PE', arch: 'x64' }, ['win32', 'x64']],
    ['PE ARM64', pe(0xaa64), { format: 'PE', arch: 'arm64' }, ['win32', 'arm64']],
    ['MZ without a PE header', Buffer.concat([Buffer.from('MZ'), Buffer.alloc(200)]), null, null],
    ['text', Buffer.from('not an add-on'), null, null],
    ['empty', Buffer.alloc(0), null, null],
  ];
  const hosts = [['linux', 'x64'], ['linux', 'arm64'], ['win32', 'x64'], ['win32', 'arm64']];
  for (const [name, bytes, reading, loadsIn] of cases) {
    const file = path.join(dir, `${name}.node`);
    fs.writeFileSync(file, bytes);
    const read = fileTarget(file);
    assert.deepEqual(read && { format: read.format, arch: read.arch }, reading, name);
    for (const [platform, arch] of hosts) {
      const mismatch = mismatchOf(file, platform, arch);
      const fits = !reading || (loadsIn && loadsIn[0] === platform && loadsIn[1] === arch);
      if (fits) {
        assert.equal(mismatch, null, `${name} in ${platform}-${arch}`);
      } else {
        assert.ok(mismatch.includes(reading.arch || 'machine 0x'), `${name}: ${mismatch}`);
        assert.ok(mismatch.endsWith(`this Node.js is ${targetOf(platform, arch)}`), `${name}: ${mismatch}`);
      }
    }
  }
  assert.equal(fileTarget(path.join(dir, 'missing.node')), null);
});

test('the C library: the executable\'s loader first, else ldd\'s text, else not known', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wlan-watch-libc-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const file = (name, bytes) => {
    fs.writeFileSync(path.join(dir, name), bytes);
    return path.join(dir, name);
  };
  const exe = (interpreter, options) => file(`exe-${interpreter}-${JSON.stringify(options)}`.replace(/\W/g, '_'),
    elfExecutable({ interpreter, ...options }));
  const musl = 'musl-x86_64';
  // The first bytes of each library's ldd: Alpine's script, Debian's.
  const muslLdd = file('ldd-musl', `#!/bin/sh\nexec /lib/ld-${musl}.so.1 --list "$@"\n`);
  const glibcLdd = file('ldd-glibc', '#! /bin/bash\n# Copyright (C) 1996-2023 Free Software Foundation, Inc.\n' +
    '# This file is part of the GNU C Library.\n');
  const otherLdd = file('ldd-other', '#!/bin/sh\necho ldd\n');
  const missing = path.join(dir, 'missing');
  const cases = [
    // [what, executable, ldd, C library]
    ['musl\'s loader', exe(`/lib/ld-${musl}.so.1`), glibcLdd, 'musl'],
    ['glibc\'s loader, x86-64', exe('/lib64/ld-linux-x86-64.so.2'), muslLdd, 'glibc'],
    ['glibc\'s loader, 32-bit ARM', exe('/lib/ld-linux-armhf.so.3', { is64: false }), missing, 'glibc'],
    ['musl\'s loader, 32-bit ARM', exe('/lib/ld-musl-armhf.so.1', { is64: false }), missing, 'musl'],
    ['glibc\'s loader, big-endian s390x', exe('/lib/ld64.so.1', { bigEndian: true }), missing, 'glibc'],
    ['a static executable: musl\'s ldd', exe(null), muslLdd, 'musl'],
    ['a static executable: glibc\'s ldd', exe(null), glibcLdd, 'glibc'],
    ['a loader of neither: ldd decides', exe('/system/bin/linker64'), glibcLdd, 'glibc'],
    ['a loader of neither, an ldd of neither', exe('/system/bin/linker64'), otherLdd, null],
    ['a static executable and no ldd', exe(null), missing, null],
    ['not an ELF file', file('text', 'not an executable'), muslLdd, 'musl'],
    ['headers cut short', file('short', elfExecutable({ interpreter: '/lib/ld-musl-x86_64.so.1' }).subarray(0, 80)),
      glibcLdd, 'glibc'],
    ['no executable at all', missing, missing, null],
  ];
  for (const [what, exeFile, lddFile, expected] of cases) assert.equal(libcOf(exeFile, lddFile), expected, what);
});

test('the loader read from this Node.js is the one readelf names', {
  skip: (process.platform !== 'linux' || spawnSync('readelf', ['--version']).status !== 0) && 'Linux with readelf only',
}, () => {
  const text = spawnSync('readelf', ['-l', '--wide', process.execPath], { encoding: 'utf8' }).stdout;
  const named = /Requesting program interpreter: ([^\]]+)\]/.exec(text);
  assert.equal(interpreterOf('/proc/self/exe'), named ? named[1] : null);
});
