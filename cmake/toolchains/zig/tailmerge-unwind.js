'use strict';
// Gives lld-link's ARM64 delay-load tail-merge thunk an unwind entry, in
// place, in a linked PE file. lld-link writes that thunk without one, yet it
// calls __delayLoadHelper2 with a frame of its own; when the helper raises
// the loader's exception (a host without the export), Windows cannot unwind
// through the thunk, so no handler above it runs and the exception never
// reaches the process's filter. The entry is packed unwind data (no .xdata):
// a chained frame (stp x29, x30, [sp, #-N]!; mov x29, sp) with x0-x7 homed
// above the frame record, which gives the caller's sp and lr as the thunk's
// own epilogue restores them.
const fs = require('fs');

// --check: only report, and fail when a thunk has no entry.
const check = process.argv[2] === '--check';
const file = process.argv[check ? 3 : 2];
const buf = fs.readFileSync(file);
const fail = (why) => {
  throw new Error(`${file}: ${why}`);
};

const pe = buf.readUInt32LE(0x3c);
if (buf.readUInt32LE(pe) !== 0x4550 || buf.readUInt16LE(pe + 4) !== 0xaa64) fail('not an ARM64 PE file');
const sectionCount = buf.readUInt16LE(pe + 6);
const opt = pe + 24;
const sections = [];
for (let i = 0, s = opt + buf.readUInt16LE(pe + 20); i < sectionCount; i++, s += 40) {
  sections.push({
    header: s,
    name: buf.toString('latin1', s, s + 8).replace(/\0+$/, ''),
    va: buf.readUInt32LE(s + 12), vsize: buf.readUInt32LE(s + 8),
    raw: buf.readUInt32LE(s + 20), rawSize: buf.readUInt32LE(s + 16),
  });
}
const exceptionDir = opt + 112 + 8 * 3;
const pdataRva = buf.readUInt32LE(exceptionDir);
const pdataSize = buf.readUInt32LE(exceptionDir + 4);
const pdata = sections.find((s) => s.va === pdataRva);
if (!pdata || pdataSize !== pdata.vsize) fail('the exception directory is not a whole .pdata section');
const text = sections.find((s) => s.name === '.text');
const word = (rva) => buf.readUInt32LE(rva - text.va + text.raw) >>> 0;

// The thunk, as lld-link writes it: stp x29, x30, [sp, #-N]!; mov x29, sp;
// stp x0, x1, [sp, #16] ... bl __delayLoadHelper2; mov x16, x0 ...
// ldp x29, x30, [sp], #N; br x16.
const found = [];
for (let rva = text.va; rva + 12 <= text.va + text.vsize; rva += 4) {
  const first = word(rva);
  if (((first & 0xffc07fff) >>> 0) !== 0xa9807bfd || word(rva + 4) !== 0x910003fd || word(rva + 8) !== 0xa90107e0) continue;
  const imm7 = (first >>> 15) & 0x7f;
  const frame = (0x80 - imm7) * 8;
  let end = rva + 12;
  while (end < text.va + text.vsize && word(end) !== 0xd61f0200) end += 4;
  const last = word(end - 4);
  const ldpFrame = ((last >>> 15) & 0x7f) * 8;
  if (((last & 0xffc07fff) >>> 0) !== 0xa8c07bfd || ldpFrame !== frame) fail(`thunk at 0x${rva.toString(16)}: unexpected epilogue`);
  found.push({ rva, length: end + 4 - rva, frame });
}
if (found.length === 0) fail('no delay-load tail-merge thunk found');

const entries = [];
for (let i = 0; i < pdataSize / 8; i++) {
  const at = pdata.raw + 8 * i;
  entries.push([buf.readUInt32LE(at) >>> 0, buf.readUInt32LE(at + 4) >>> 0]);
}
let added = 0;
for (const thunk of found) {
  if (entries.some(([begin]) => begin === thunk.rva)) continue; // patched already
  // Packed: Flag 1, FunctionLength, RegF 0, RegI 0, H 1, CR 3, FrameSize.
  if (thunk.frame % 16 !== 0 || thunk.frame - 64 > 512 || thunk.length / 4 > 0x7ff) fail('thunk frame out of range');
  const unwind = (1 | ((thunk.length / 4) << 2) | (1 << 20) | (3 << 21) | ((thunk.frame / 16) << 23)) >>> 0;
  entries.push([thunk.rva, unwind]);
  added++;
}
if (check && added > 0) fail('the delay-load tail-merge thunk has no unwind entry');
if (added === 0 || check) process.exit(0);
entries.sort((a, b) => a[0] - b[0]);
const newSize = entries.length * 8;
if (newSize > pdata.rawSize) fail('no room in .pdata for the entry');
entries.forEach(([begin, unwind], i) => {
  buf.writeUInt32LE(begin, pdata.raw + 8 * i);
  buf.writeUInt32LE(unwind, pdata.raw + 8 * i + 4);
});
buf.writeUInt32LE(newSize, exceptionDir + 4);
buf.writeUInt32LE(newSize, pdata.header + 8);
// The image checksum, when the linker set one.
const checksumAt = opt + 64;
if (buf.readUInt32LE(checksumAt) !== 0) {
  buf.writeUInt32LE(0, checksumAt);
  let sum = 0;
  for (let i = 0; i + 1 < buf.length; i += 2) {
    sum += buf.readUInt16LE(i);
    sum = (sum & 0xffff) + (sum >>> 16);
  }
  if (buf.length % 2) sum += buf[buf.length - 1];
  sum = (sum & 0xffff) + (sum >>> 16);
  buf.writeUInt32LE((sum + buf.length) >>> 0, checksumAt);
}
fs.writeFileSync(file, buf);
