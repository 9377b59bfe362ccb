// The controller of the simulated Wi-Fi service; loading it starts the
// service. Codes and sources are integers from 0 to 4294967295 and counts
// integers of at least 0; a value outside that throws a TypeError at run
// time, which these types cannot express.

/**
 * `Codes` is what a `codes` list is inferred as: a literal `[]`, which
 * throws at run time, is refused; any `number[]` is taken, since its length
 * is not known until then.
 */
export interface BurstOptions<Codes extends readonly number[] = readonly number[]> {
  /** Service threads to start: an integer from 1 to 256. */
  threads: number;
  /** Callback calls each thread makes to every registration. */
  perThread: number;
  /** Notification source of every record (default 8, auto-configuration). */
  source?: number;
  /** Notification codes the threads cycle through (default `[7]`); at least one. */
  codes?: Codes & (Codes extends readonly [] ? never : unknown);
  /** Return at once and let the threads run on by themselves. */
  background?: boolean;
}

export interface BurstResult {
  calls: number;
  nsPerCall: number;
}

export interface ServiceStats {
  /** Client handles opened. */
  openHandles: number;
  /** Registrations standing. */
  registrations: number;
  /** Callback calls made so far. */
  callbacks: number;
}

/** Every later open returns `code` (0, the default, is success). */
export function setOpenResult(code: number): void;
/** Every later registration returns `code` (0, the default, is success). */
export function setRegisterResult(code: number): void;
/**
 * Reports a record with that source and code `count` times to every
 * registration, from the service's threads. Returns the number of callback
 * calls, once all of them have returned.
 */
export function notify(source: number, code: number, count?: number): number;
/** Like `notify`, with a null record pointer. */
export function notifyNull(count?: number): number;
/** Returns at once; the threads run on by themselves. */
export function burst<const C extends readonly number[] = readonly number[]>(
  options: BurstOptions<C> & { background: true },
): undefined;
/** Returns once every thread has made all its calls. */
export function burst<const C extends readonly number[] = readonly number[]>(
  options: BurstOptions<C> & { background?: false },
): BurstResult;
export function burst<const C extends readonly number[] = readonly number[]>(
  options: BurstOptions<C>,
): BurstResult | undefined;
/** Handles opened, registrations standing and callback calls made so far. */
export function stats(): ServiceStats;
/** Results back to 0, all handles and registrations dropped, counters to 0. */
export function reset(): void;
