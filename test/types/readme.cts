// The README's example in TypeScript compiled to CommonJS.
import { addEventListener } from 'wlan-watch';
import wlanDefault from 'wlan-watch';
import wlan = require('wlan-watch');
import sim = require('wlan-watch/sim');

addEventListener(null, (error, event) => {
  if (error) return console.error(error.message);
  console.log(event.code);
});

wlan.addEventListener(null, (error) => console.log(error?.message));
wlanDefault.addEventListener(null, () => {});
sim.notify(8, 7);

// require() gives the exports object itself, which has no default key.
// @ts-expect-error TS2339
wlan.default;
