// The README's example as it stands, in checked JavaScript.
const { addEventListener } = require('wlan-watch');

addEventListener(null, (error, event) => {
  if (error) return console.error(error.message);
  console.log(event.code); // e.g. 'wlan_notification_acm_connection_complete'
});

const sim = require('wlan-watch/sim');
sim.notify(8, 7);
