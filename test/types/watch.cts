// The same from CommonJS.
import watchModule = require('wlan-watch/watch');

const watcher = watchModule.watch({ persistent: false });
watcher.on('connected', (record) => console.log(record.ssid));
watcher.close();
watchModule.interfaces().then((adapters) => console.log(adapters.length));
