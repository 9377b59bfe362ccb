// The README's example in TypeScript with "module": "commonjs" and
// "esModuleInterop": true: the default import is the exports object.
import wlan from 'wlan-watch';
import { addEventListener } from 'wlan-watch';
import * as sim from 'wlan-watch/sim';

wlan.addEventListener(null, (error, event) => {
  if (error) return console.error(error.message);
  console.log(event.code);
});
addEventListener(null, () => {});
sim.notify(8, 7);
