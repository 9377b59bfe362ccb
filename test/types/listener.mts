// The listener forms that compile, and the mistakes that must not.
import { addEventListener } from 'wlan-watch';
import type { WlanError, WlanEvent } from 'wlan-watch';

// Error-first, narrowed by any check of the error.
addEventListener(null, (error, event) => {
  if (error !== null) return console.error(error.message);
  console.log(event.type, event.code);
});
addEventListener(null, (error, event) => {
  if (!error) console.log(event.code);
  else console.error(error.message);
});
addEventListener(null, (error, event) => {
  if (event) console.log(event.code);
  else console.error(error.message);
});
addEventListener(null, function (error, event) {
  if (error) return;
  console.log(this, event.code);
});
addEventListener(null, async (error, event) => {
  if (error) return;
  await Promise.resolve(event.code);
});
addEventListener(null, (...args) => {
  if (args[0] === null) console.log(args[1].code);
});

// Fewer parameters, or declared ones.
addEventListener(null, (error) => console.log(error?.message));
addEventListener(null, () => {});
function onWlan(error: WlanError | null, event?: WlanEvent) {
  console.log(error?.message, event?.code);
}
addEventListener(null, onWlan);
addEventListener(null, console.log);
// Both annotated, in Node's callback style.
addEventListener(null, (error: WlanError | null, event: WlanEvent) => {
  if (error) return console.error(error.message);
  console.log(event.code);
});
function onEvent(this: object, error: WlanError | null, event: WlanEvent): void {
  if (!error) console.log(this, event.code);
}
addEventListener(null, onEvent);

// The event without checking the error first.
addEventListener(null, (error, event) => {
  // @ts-expect-error TS18048
  console.log(event.code);
});
// The error's message without checking that there is one.
addEventListener(null, (error) => {
  // @ts-expect-error TS18047
  console.log(error.message);
});
// A property the records do not have.
addEventListener(null, (error, event) => {
  // @ts-expect-error TS2339
  if (error) return console.log(error.code);
  // @ts-expect-error TS2339
  console.log(event.message);
});
// Codes and messages are the records' own strings.
addEventListener(null, (error, event) => {
  // @ts-expect-error TS2367
  if (error?.message === 'wlan register notification error') return;
  // @ts-expect-error TS2367
  if (event?.code === 'wlan_notification_acm_connected') return;
});
// A third parameter: the listener is never given one.
// @ts-expect-error TS2769
addEventListener(null, (error, event, extra) => console.log(error, event, extra));
// Annotated with types the records do not have.
// @ts-expect-error TS2769
addEventListener(null, (error: Error | null, event: WlanEvent) => console.log(error, event));
// @ts-expect-error TS2769
addEventListener(null, (error: WlanError | null, event: string) => console.log(error, event));
// A listener with another `this`.
// @ts-expect-error TS2769
addEventListener(null, function (this: Date, error: WlanError | null) { console.log(this, error); });

// Not a function, or none at all.
// @ts-expect-error TS2769
addEventListener(null, 42);
// @ts-expect-error TS2769
addEventListener(null, 'listener');
// @ts-expect-error TS2769
addEventListener(null, { handleEvent() {} });
// @ts-expect-error TS2769
addEventListener(null, null);
// @ts-expect-error TS2554
addEventListener(() => {});

// It returns nothing.
// @ts-expect-error TS1345
if (addEventListener(null, () => {})) console.log('unreachable');
