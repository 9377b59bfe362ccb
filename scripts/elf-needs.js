'use strict';
// What a Linux shared object asks of the system it loads on, read from its
// ELF headers: the machine, the libraries it needs (DT_NEEDED), its search
// path (DT_RUNPATH / DT_RPATH) and the symbol versions it needs from each
// library (.gnu.version_r), such as GLIBC_2.17 from libc.so.6; and the
// symbols it exports (defined in .dynsym, global or weak, visible).
const fs = require('fs');

const SHT_DYNAMIC = 6;
const SHT_DYNSYM = 11;
const SHT_GNU_VERNEED = 0x6ffffffe;
const DT_NEEDED = 1;
const DT_RPATH = 15;
const DT_RUNPATH = 29;
const MACHINES = { 62: 'x86_64', 183: 'aarch64' };

function readElfNeeds(file) {
  const buf = fs.readFileSync(file);
  if (buf.length < 64 || buf.readUInt32BE(0) !== 0x7f454c46) throw new Error(`${file}: not an ELF file`);
  const is64 = buf[4] === 2;
  if (buf[5] !== 1) throw new Error(`${file}: not little-endian`);
  const word = (at) => (is64 ? Number(buf.readBigUInt64LE(at)) : buf.readUInt32LE(at));
  const machine = buf.readUInt16LE(18);
  const shoff = word(is64 ? 0x28 : 0x20);
  const shentsize = buf.readUInt16LE(is64 ? 0x3a : 0x2e);
  const shnum = buf.readUInt16LE(is64 ? 0x3c : 0x30);
  const sections = [];
  for (let i = 0; i < shnum; i++) {
    const at = shoff + i * shentsize;
    sections.push({
      type: buf.readUInt32LE(at + 4),
      offset: word(at + (is64 ? 0x18 : 0x10)),
      size: word(at + (is64 ? 0x20 : 0x14)),
      link: buf.readUInt32LE(at + (is64 ? 0x28 : 0x18)),
      info: buf.readUInt32LE(at + (is64 ? 0x2c : 0x1c)),
    });
  }
  const string = (table, at) => {
    const start = sections[table].offset + at;
    return buf.toString('latin1', start, buf.indexOf(0, start));
  };

  const result = { machine: MACHINES[machine] || `machine ${machine}`, needed: [], runpath: [], versions: {}, exports: [] };
  const dynamic = sections.find((s) => s.type === SHT_DYNAMIC);
  if (dynamic) {
    const size = is64 ? 16 : 8;
    for (let at = dynamic.offset; at + size <= dynamic.offset + dynamic.size; at += size) {
      const tag = word(at);
      const value = word(at + size / 2);
      if (tag === 0) break;
      if (tag === DT_NEEDED) result.needed.push(string(dynamic.link, value));
      if (tag === DT_RUNPATH || tag === DT_RPATH) result.runpath.push(...string(dynamic.link, value).split(':'));
    }
  }
  const verneed = sections.find((s) => s.type === SHT_GNU_VERNEED);
  if (verneed) {
    // info: the number of entries; each has its library and a chain of versions.
    let at = verneed.offset;
    for (let n = 0; n < verneed.info; n++) {
      const library = string(verneed.link, buf.readUInt32LE(at + 4));
      const versions = (result.versions[library] = []);
      let aux = at + buf.readUInt32LE(at + 8);
      for (let k = buf.readUInt16LE(at + 2); k > 0; k--) {
        versions.push(string(verneed.link, buf.readUInt32LE(aux + 8)));
        aux += buf.readUInt32LE(aux + 12);
      }
      const next = buf.readUInt32LE(at + 12);
      if (next === 0) break;
      at += next;
    }
  }
  const dynsym = sections.find((s) => s.type === SHT_DYNSYM);
  if (dynsym) {
    const size = is64 ? 24 : 16;
    for (let at = dynsym.offset; at + size <= dynsym.offset + dynsym.size; at += size) {
      const info = buf[at + (is64 ? 4 : 12)];
      const other = buf[at + (is64 ? 5 : 13)];
      const shndx = buf.readUInt16LE(at + (is64 ? 6 : 14));
      const bind = info >> 4;
      // Defined (not SHN_UNDEF), STB_GLOBAL or STB_WEAK, STV_DEFAULT or STV_PROTECTED.
      if (shndx !== 0 && (bind === 1 || bind === 2) && ((other & 3) === 0 || (other & 3) === 3)) {
        result.exports.push(string(dynsym.link, buf.readUInt32LE(at)));
      }
    }
  }
  return result;
}

module.exports = { readElfNeeds };
