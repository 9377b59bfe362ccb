#!/usr/bin/env node
'use strict';
// Reads a Windows PE file's headers: machine, exported names, imported DLLs
// and delay-loaded DLLs. Prints them as JSON.
const fs = require('fs');

function peInfo(file) {
  const buf = fs.readFileSync(file);
  const fail = (why) => { throw new Error(`${file}: ${why}`); };
  if (buf.readUInt16LE(0) !== 0x5a4d) fail('no MZ header');
  const pe = buf.readUInt32LE(0x3c);
  if (buf.readUInt32LE(pe) !== 0x4550) fail('no PE signature');
  const machine = buf.readUInt16LE(pe + 4);
  const sectionCount = buf.readUInt16LE(pe + 6);
  const optionalSize = buf.readUInt16LE(pe + 20);
  const opt = pe + 24;
  const magic = buf.readUInt16LE(opt);
  if (magic !== 0x20b) fail(`not PE32+ (optional header magic 0x${magic.toString(16)})`);
  const dirCount = buf.readUInt32LE(opt + 108);
  const dir = (i) => (i < dirCount
    ? { rva: buf.readUInt32LE(opt + 112 + 8 * i), size: buf.readUInt32LE(opt + 116 + 8 * i) }
    : { rva: 0, size: 0 });

  const sections = [];
  for (let i = 0, s = opt + optionalSize; i < sectionCount; i++, s += 40) {
    sections.push({
      va: buf.readUInt32LE(s + 12), vsize: buf.readUInt32LE(s + 8),
      raw: buf.readUInt32LE(s + 20), rawSize: buf.readUInt32LE(s + 16),
    });
  }
  const offset = (rva) => {
    const s = sections.find((x) => rva >= x.va && rva < x.va + Math.max(x.vsize, x.rawSize));
    if (!s) fail(`RVA 0x${rva.toString(16)} is in no section`);
    return rva - s.va + s.raw;
  };
  const cstring = (rva) => {
    const at = offset(rva);
    return buf.toString('latin1', at, buf.indexOf(0, at));
  };

  const exports = [];
  const exp = dir(0);
  if (exp.rva) {
    const at = offset(exp.rva);
    const names = buf.readUInt32LE(at + 24);
    const table = offset(buf.readUInt32LE(at + 32));
    for (let i = 0; i < names; i++) exports.push(cstring(buf.readUInt32LE(table + 4 * i)));
  }
  const listDlls = (d, size, nameAt) => {
    const dlls = [];
    if (!d.rva) return dlls;
    for (let at = offset(d.rva); ; at += size) {
      const entry = buf.subarray(at, at + size);
      if (entry.every((b) => b === 0)) break;
      dlls.push(cstring(entry.readUInt32LE(nameAt)));
    }
    return dlls;
  };
  return {
    machine: `0x${machine.toString(16).padStart(4, '0')}`,
    exports,
    imports: listDlls(dir(1), 20, 12),
    delayImports: listDlls(dir(13), 32, 4),
  };
}

module.exports = { peInfo };

if (require.main === module) {
  console.log(JSON.stringify(peInfo(process.argv[2]), null, 2));
}
