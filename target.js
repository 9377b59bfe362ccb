'use strict';
// Target names (linux-x64, win-arm64, ...): the folders and file names of
// build/Release and prebuilds/, for this process and for a built file, read
// from its ELF or PE header. cmake/TargetName.cmake names CMake's outputs
// the same way (test/target.test.js holds them to that). And the C library
// a Linux process runs on, which decides whether the prebuilds can load.
const fs = require('fs');

function targetOf(platform = process.platform, arch = process.arch) {
  return `${platform === 'win32' ? 'win' : platform}-${arch}`;
}

// e_machine and the PE Machine field, as process.arch names the CPU.
const ELF_MACHINES = { 3: 'ia32', 8: 'mips', 20: 'ppc', 21: 'ppc64', 22: 's390x', 40: 'arm', 62: 'x64', 183: 'arm64',
  243: 'riscv64', 258: 'loong64' };
const PE_MACHINES = { 0x14c: 'ia32', 0x1c4: 'arm', 0x8664: 'x64', 0xaa64: 'arm64' };

// { format: 'ELF' | 'PE', arch, machine } of a built file, or null when the
// file cannot be read or is neither. arch is undefined for a CPU Node has no
// name for; machine is the header's own number.
function fileTarget(file) {
  let head;
  try {
    const fd = fs.openSync(file, 'r');
    try {
      head = Buffer.alloc(4096);
      head = head.subarray(0, fs.readSync(fd, head, 0, head.length, 0));
    } finally {
      fs.closeSync(fd);
    }
  } catch {
    return null;
  }
  if (head.length >= 20 && head.readUInt32BE(0) === 0x7f454c46) {
    const machine = head[5] === 2 ? head.readUInt16BE(18) : head.readUInt16LE(18);
    return { format: 'ELF', arch: ELF_MACHINES[machine], machine };
  }
  if (head.length >= 0x40 && head.readUInt16LE(0) === 0x5a4d) {
    const pe = head.readUInt32LE(0x3c);
    if (pe + 6 <= head.length && head.readUInt32LE(pe) === 0x4550) {
      const machine = head.readUInt16LE(pe + 4);
      return { format: 'PE', arch: PE_MACHINES[machine], machine };
    }
  }
  return null;
}

// Why a built file cannot load in this process, when its header says it is
// for another system or CPU; null when it matches or cannot be read.
function mismatchOf(file, platform = process.platform, arch = process.arch) {
  const built = fileTarget(file);
  if (!built) return null;
  const format = platform === 'win32' ? 'PE' : platform === 'darwin' ? 'Mach-O' : 'ELF';
  if (built.format === format && built.arch === arch) return null;
  const cpu = built.arch || `machine 0x${built.machine.toString(16)}`;
  const kind = built.format === 'PE' ? 'a Windows (PE)' : 'an ELF';
  return `it is ${kind} file for ${cpu}, and this Node.js is ${targetOf(platform, arch)}`;
}

// At most this much of a file is read for the C library: PATH_MAX for the
// loader's path, and the first bytes of ldd, as detect-libc reads them.
const MAX_READ = 4096;

// The bytes of a file at an offset, fewer at its end; null when it cannot be
// read.
function readAt(fd, offset, length) {
  const buf = Buffer.alloc(Math.min(length, MAX_READ));
  return buf.subarray(0, fs.readSync(fd, buf, 0, buf.length, offset));
}

function withFile(file, read) {
  let fd;
  try {
    fd = fs.openSync(file, 'r');
  } catch {
    return null;
  }
  try {
    return read(fd);
  } catch {
    return null;
  } finally {
    fs.closeSync(fd);
  }
}

// The program interpreter (PT_INTERP) an ELF executable names, or null: a
// static executable names none.
function interpreterOf(file) {
  return withFile(file, (fd) => {
    const head = readAt(fd, 0, 64);
    if (head.length < 52 || head.readUInt32BE(0) !== 0x7f454c46) return null;
    const is64 = head[4] === 2;
    const big = head[5] === 2;
    if ((is64 && head.length < 64) || (!is64 && head[4] !== 1)) return null;
    const u16 = (b, at) => (big ? b.readUInt16BE(at) : b.readUInt16LE(at));
    const u32 = (b, at) => (big ? b.readUInt32BE(at) : b.readUInt32LE(at));
    const word = (b, at) => (is64 ? Number(big ? b.readBigUInt64BE(at) : b.readBigUInt64LE(at)) : u32(b, at));
    const phoff = word(head, is64 ? 32 : 28);
    const phentsize = u16(head, is64 ? 54 : 42);
    const phnum = u16(head, is64 ? 56 : 44);
    const headers = readAt(fd, phoff, phentsize * phnum);
    for (let at = 0; at + phentsize <= headers.length; at += phentsize) {
      if (u32(headers, at) !== 3) continue; // PT_INTERP
      const offset = word(headers, at + (is64 ? 8 : 4));
      const size = word(headers, at + (is64 ? 32 : 16));
      const text = readAt(fd, offset, size).toString('latin1');
      const end = text.indexOf('\0');
      return end === -1 ? text : text.slice(0, end);
    }
    return null;
  });
}

// 'glibc', 'musl' or null (neither could be told) for the process whose
// executable is `exe`, by detect-libc's first two checks, which need no
// report of Node's (getReport() takes milliseconds) and no child process:
// the dynamic loader the executable names is musl's (ld-musl-*) or glibc's
// (ld-linux*, ld64.so.*, ld.so.1); failing that, the ldd that each C
// library ships says which it belongs to.
function libcOf(exe = '/proc/self/exe', ldd = '/usr/bin/ldd') {
  const loader = interpreterOf(exe);
  const name = loader ? loader.slice(loader.lastIndexOf('/') + 1) : '';
  if (name.startsWith('ld-musl-')) return 'musl';
  if (/^(ld-linux.*|ld64\.so\.\d|ld\.so\.1)$/.test(name)) return 'glibc';
  const text = withFile(ldd, (fd) => readAt(fd, 0, MAX_READ).toString('latin1'));
  if (text === null) return null;
  if (text.includes('musl')) return 'musl';
  if (text.includes('GNU C Library')) return 'glibc';
  return null;
}

module.exports = { targetOf, fileTarget, mismatchOf, interpreterOf, libcOf };
