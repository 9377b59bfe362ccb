// The README's example in TypeScript with "module": "commonjs" as it comes:
// TypeScript 5 leaves esModuleInterop off there, so the default import is
// refused (7 has it always on); the named import and `import = require` work.
import { addEventListener } from 'wlan-watch';
// @ts-expect-error TS1192 (TypeScript 5)
import wlanDefault from 'wlan-watch';
import wlan = require('wlan-watch');
import sim = require('wlan-watch/sim');
import { burst } from 'wlan-watch/sim';

addEventListener(null, (error, event) => {
  if (error) return console.error(error.message);
  console.log(event.code);
});
wlan.addEventListener(null, () => {});
wlanDefault.addEventListener(null, () => {});
sim.notify(8, 7);
burst({ threads: 1, perThread: 1 });
