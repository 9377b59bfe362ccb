// The README's example in checked JavaScript, as an ES module.
import { addEventListener } from 'wlan-watch';
import wlan from 'wlan-watch';
import { notify } from 'wlan-watch/sim';

addEventListener(null, (error, event) => {
  if (error) return console.error(error.message);
  console.log(event.code);
});
wlan.addEventListener(null, () => {});
notify(8, 7);
