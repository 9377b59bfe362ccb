'use strict';
// Checked JavaScript: the types reach a plain CommonJS caller.
const { watch } = require('wlan-watch/watch');

const watcher = watch();
watcher.on('roamed', (record) => console.log(record.bssid));
// @ts-expect-error TS2345
watcher.on('roam', () => {});
watcher.close();
