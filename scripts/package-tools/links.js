#!/usr/bin/env node
'use strict';
// Opens every link of a package's README, and of each Markdown file it leads
// to, as a reader of the installed package would: a relative link must name
// a file of the package, and its #anchor a heading there. Prints the files
// read; fails (status 1) naming each broken link.
//   node links.js <package folder>
const fs = require('fs');
const path = require('path');

// GitHub's anchor of a heading: lower case, punctuation dropped, spaces as -.
function slug(heading) {
  return heading.trim().toLowerCase().replace(/[^\p{L}\p{N}\s_-]/gu, '').replace(/\s/g, '-');
}

// Links outside code: fenced blocks and code spans are text, not links.
function linksOf(markdown) {
  const prose = markdown.replace(/^```[\s\S]*?^```/gm, '').replace(/`[^`\n]*`/g, '');
  return [...prose.matchAll(/\[[^\]]*\]\(([^)\s]+)\)/g)].map((m) => m[1]);
}

function anchorsOf(markdown) {
  const prose = markdown.replace(/^```[\s\S]*?^```/gm, '');
  return new Set([...prose.matchAll(/^#{1,6}\s+(.*)$/gm)].map((m) => slug(m[1])));
}

function check(root) {
  const broken = [];
  const read = [];
  const queue = [path.join(root, 'README.md')];
  const seen = new Set(queue);
  while (queue.length > 0) {
    const file = queue.shift();
    const markdown = fs.readFileSync(file, 'utf8');
    read.push(path.relative(root, file));
    for (const link of linksOf(markdown)) {
      if (/^[a-z][a-z0-9+.-]*:/i.test(link)) continue; // absolute: not the package's to hold
      const [target, anchor] = link.split('#');
      const to = target === '' ? file : path.resolve(path.dirname(file), decodeURI(target));
      const where = `${path.relative(root, file)}: ${link}`;
      if (!to.startsWith(root + path.sep) || !fs.existsSync(to)) {
        broken.push(`${where} (no such file in the package)`);
        continue;
      }
      if (!to.endsWith('.md')) continue;
      if (anchor && !anchorsOf(fs.readFileSync(to, 'utf8')).has(anchor)) broken.push(`${where} (no such heading)`);
      if (!seen.has(to)) {
        seen.add(to);
        queue.push(to);
      }
    }
  }
  return { read, broken };
}

if (require.main === module) {
  const { read, broken } = check(path.resolve(process.argv[2] || '.'));
  if (broken.length > 0) {
    console.error(`broken links:\n  ${broken.join('\n  ')}`);
    process.exit(1);
  }
  console.log(`${read.length} Markdown file(s), every link found: ${read.join(', ')}`);
}

module.exports = { check };
