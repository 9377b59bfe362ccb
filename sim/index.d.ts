export interface BurstOptions {
  threads: number;
  perThread: number;
  source?: number;
  codes?: number[];
  background?: boolean;
}

export interface BurstResult {
  calls: number;
  nsPerCall: number;
}

export interface ServiceStats {
  openHandles: number;
  registrations: number;
  callbacks: number;
}

export function setOpenResult(code: number): void;
export function setRegisterResult(code: number): void;
export function notify(source: number, code: number, count?: number): number;
export function notifyNull(count?: number): number;
export function burst(options: BurstOptions & { background: true }): undefined;
export function burst(options: BurstOptions): BurstResult;
export function stats(): ServiceStats;
export function reset(): void;
