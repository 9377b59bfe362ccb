'use strict';
// A watcher whose 'change' listener throws <kind> for each of <count>
// records; prints how many calls were made and, per uncaughtException,
// whether it got the thrown value itself.
const path = require('path');

const root = path.join(__dirname, '..', '..');
const sim = require(path.join(root, 'sim'));
const { watch } = require(path.join(root, 'watch'));

const [kind, countText] = process.argv.slice(2);
const { proxy, revoke } = Proxy.revocable({}, {});
revoke();
const values = { null: null, undefined, number: 42, string: 'boom', 'revoked proxy': proxy, error: new Error('thrown') };
if (!(kind in values)) throw new Error(`unknown kind ${kind}`);
const thrown = values[kind];

const seen = [];
process.on('uncaughtException', (value) => seen.push(value === thrown ? 'same' : 'other'));
let calls = 0;
const watcher = watch();
watcher.on('change', () => {
  calls++;
  throw thrown;
});
sim.notify(8, 7, Number(countText));
sim.settle()
  .then(() => new Promise((resolve) => setTimeout(resolve, 20)))
  .then(() => {
    watcher.close();
    process.stdout.write(`${JSON.stringify({ calls, seen })}\n`);
    process.exit(0);
  });
