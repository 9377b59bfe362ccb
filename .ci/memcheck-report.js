'use strict';
// Reads valgrind's XML reports: fails on any error (memory misuse, or a
// block definitely lost) with a frame in our add-ons or our stand-in
// library; lists the others, which are node's own.
const fs = require('fs');

const ours = /(?:^|\/)(?:[a-z]+-[a-z0-9]+\.node|sim-[a-z]+-[a-z0-9]+\.node|dispatch_probe\.node|symbol_probe\.node|libwlanapi\.so)$/;
const text = (xml) => xml.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&amp;/g, '&');
let mine = 0;
let theirs = 0;
for (const file of process.argv.slice(2)) {
  const xml = fs.readFileSync(file, 'utf8');
  const command = (xml.match(/<argv>([\s\S]*?)<\/argv>/) || [, ''])[1]
    .replace(/<[^>]+>/g, ' ').replace(/\s+/g, ' ').trim();
  if (!xml.includes('</valgrindoutput>')) {
    console.error(`${file}: incomplete report (${command})`);
    process.exitCode = 1;
  }
  for (const [error] of xml.matchAll(/<error>[\s\S]*?<\/error>/g)) {
    const objects = [...error.matchAll(/<obj>([^<]*)<\/obj>/g)].map((m) => m[1]);
    const kind = (error.match(/<kind>([^<]*)<\/kind>/) || [, '?'])[1];
    const what = (error.match(/<text>([^<]*)<\/text>/) || error.match(/<what>([^<]*)<\/what>/) || [, ''])[1];
    const functions = [...error.matchAll(/<fn>([^<]*)<\/fn>/g)].map((m) => m[1]).slice(0, 8);
    const line = text(`${kind}: ${what}\n    ${functions.join('\n    ')}`);
    if (objects.some((obj) => ours.test(obj))) {
      mine++;
      console.error(`OURS in ${command}: ${line}`);
    } else {
      theirs++;
      console.log(`node's own, in ${command}: ${line}`);
    }
  }
}
console.log(`memcheck: ${mine} errors in our code, ${theirs} elsewhere`);
if (mine > 0) process.exitCode = 1;
