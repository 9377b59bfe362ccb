'use strict';
// The package's types under TypeScript 5 and the newest TypeScript: the
// fixtures of each project in test/types (its folder and each subfolder,
// with its own tsconfig.json) must compile with exactly the errors their
// `@ts-expect-error TSnnnn` lines name, on the line after each, and no other.
// `@ts-expect-error TSnnnn (TypeScript 5)` expects it from that major only.
// The fixtures import 'wlan-watch' by the package's own name: the package's
// exports map resolves it, and without one (CommonJS resolution) a
// node_modules/wlan-watch link to the package does.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFile } = require('child_process');
const fs = require('fs');
const path = require('path');
const { root } = require('./helpers');

const fixtures = path.join(__dirname, 'types');
const compilers = ['typescript', 'typescript-latest'].map((name) => {
  const dir = path.dirname(require.resolve(`${name}/package.json`));
  return { name, dir, version: require(path.join(dir, 'package.json')).version };
});

// TypeScript 7 is a native program; npm installs it for the platform that
// ran `npm ci` only. The types are the same everywhere, so where it is
// missing (the suite under Wine or qemu) both checks are left to that host.
function nativeMissing() {
  const latest = compilers[1];
  const wanted = `@typescript/typescript-${process.platform}-${process.arch}/package.json`;
  try {
    require.resolve(wanted, { paths: [latest.dir] });
    return false;
  } catch {
    return `TypeScript ${latest.version} has no binary installed for ${process.platform}-${process.arch}`;
  }
}
const skip = nativeMissing();

// "file(line,col): error TSnnnn: text" from `--pretty false`.
const diagnostic = /^(.+?)\((\d+),\d+\): error (TS\d+): /;

const projects = ['.', ...fs.readdirSync(fixtures).filter((name) =>
  fs.existsSync(path.join(fixtures, name, 'tsconfig.json')))];
const sources = (dir) => fs.readdirSync(dir).filter((name) => /\.([cm]?ts|[cm]js)$/.test(name)).sort();

function expectedErrors(project, major) {
  const expected = [];
  for (const file of sources(path.join(fixtures, project))) {
    fs.readFileSync(path.join(fixtures, project, file), 'utf8').split('\n').forEach((line, i) => {
      const directive = line.match(/@ts-expect-error(.*)$/);
      if (!directive) return;
      const codes = directive[1].match(/TS\d+/g);
      assert.ok(codes, `${file}:${i + 1}: name the expected error code after @ts-expect-error`);
      const only = directive[1].match(/\(TypeScript (\d+)\)/);
      if (only && Number(only[1]) !== major) return;
      for (const code of codes) expected.push(`${file}:${i + 2} ${code}`);
    });
  }
  return expected.sort();
}

// A copy of the fixtures with each directive turned into a plain comment,
// so that the compiler reports every error, expected or not, with its code.
// The copy stays inside the package, where its own name resolves.
function strippedCopy() {
  const buildDir = path.join(root, 'build');
  fs.mkdirSync(buildDir, { recursive: true });
  const dir = fs.mkdtempSync(path.join(buildDir, 'types-'));
  for (const project of projects) {
    fs.mkdirSync(path.join(dir, project), { recursive: true });
    for (const file of [...sources(path.join(fixtures, project)), 'tsconfig.json']) {
      const text = fs.readFileSync(path.join(fixtures, project, file), 'utf8');
      fs.writeFileSync(path.join(dir, project, file), text.replace(/@ts-expect-error/g, 'expected:'));
    }
  }
  fs.mkdirSync(path.join(dir, 'node_modules'));
  fs.symlinkSync(root, path.join(dir, 'node_modules', 'wlan-watch'), 'junction');
  return dir;
}

function compile(compiler, dir) {
  return new Promise((resolve) => {
    const tsc = path.join(compiler.dir, 'bin', 'tsc');
    execFile(process.execPath, [tsc, '-p', dir, '--pretty', 'false'], { cwd: dir, encoding: 'utf8', timeout: 120000 },
      (error, stdout, stderr) => resolve({ status: error ? error.code : 0, output: stdout + stderr }));
  });
}

if (skip) {
  test('types', { skip }, () => {});
} else {
  const dir = strippedCopy();
  // Every compiler on every project at once: the older one takes a second or two.
  const runs = compilers.map((compiler) => projects.map((project) => compile(compiler, path.join(dir, project))));
  Promise.allSettled(runs.flat()).then(() => fs.rmSync(dir, { recursive: true, force: true }));

  compilers.forEach((compiler, i) => {
    const major = Number(compiler.version.split('.')[0]);
    projects.forEach((project, k) => {
      const where = project === '.' ? 'test/types' : `test/types/${project}`;
      test(`TypeScript ${compiler.version} (${compiler.name}) reports exactly the expected errors in ${where}`, async () => {
        const expected = expectedErrors(project, major);
        const { status, output } = await runs[i][k];
        const lines = output.split('\n').filter((line) => /error TS\d+/.test(line));
        const unplaced = lines.filter((line) => !diagnostic.test(line));
        assert.deepEqual(unplaced, [], output);
        const actual = lines.map((line) => {
          const [, file, lineNo, code] = line.match(diagnostic);
          return `${path.basename(file)}:${lineNo} ${code}`;
        }).sort();
        assert.deepEqual(actual, expected, output);
        assert.equal(status, expected.length > 0 ? 2 : 0, output);
      });
    });
  });
}
