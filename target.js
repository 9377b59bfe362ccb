'use strict';
// Target names (linux-x64, win-arm64, ...): the folders and file names of
// build/Release and prebuilds/, for this process and for a built file, read
// from its ELF or PE header. cmake/TargetName.cmake names CMake's outputs
// the same way (test/target.test.js holds them to that).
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

module.exports = { targetOf, fileTarget, mismatchOf };
