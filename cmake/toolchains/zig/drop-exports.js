'use strict';
// Copies a COFF archive with the `-export:` linker directives blanked out,
// so that linking it into a DLL exports nothing of its own. Zig's libunwind
// marks its whole API for export; an add-on must export only its entry
// points. The directive text is overwritten with spaces in place: sizes and
// offsets stay as they were.
const fs = require('fs');

const [from, to] = process.argv.slice(2);
const buf = fs.readFileSync(from);
const text = buf.toString('latin1');
const directive = /-export:[A-Za-z0-9_@$?.]+(,data)?/g;
let count = 0;
for (let m = directive.exec(text); m; m = directive.exec(text)) {
  buf.fill(0x20, m.index, m.index + m[0].length);
  count++;
}
if (count === 0) throw new Error(`${from}: no -export: directive found`);
fs.writeFileSync(to, buf);
