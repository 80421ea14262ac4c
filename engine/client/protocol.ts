// Messages between the page and the engine worker.

export type ToWorker =
  | { init: WebAssembly.Module }
  | { call: { id: number; fn: string; args: unknown[] } };

export type FromWorker =
  | { started: true }
  | { id: number; result: unknown }
  | { id: number; error: CarriedError }
  | { id: number; callback: number; args: unknown[] };

// Stands for a function argument, which cannot cross to the worker.
export interface CallbackMark {
  __engineCallback: number;
}

const isPlainObject = (x: unknown): x is Record<string, unknown> =>
  typeof x === "object" && x !== null && Object.getPrototypeOf(x) === Object.prototype;

// Replaces functions (arguments, or members of an options object) by numbered marks.
export function encodeArgs(args: unknown[]): { encoded: unknown[]; callbacks: Function[] } {
  const callbacks: Function[] = [];
  const mark = (f: Function): CallbackMark => ({ __engineCallback: callbacks.push(f) - 1 });
  const encoded = args.map((arg) => {
    if (typeof arg === "function") return mark(arg);
    if (!isPlainObject(arg)) return arg;
    const out: Record<string, unknown> = {};
    for (const [key, value] of Object.entries(arg)) out[key] = typeof value === "function" ? mark(value) : value;
    return out;
  });
  return { encoded, callbacks };
}

// The inverse on the worker's side: each mark becomes a function that reports back with `send`.
export function decodeArgs(args: unknown[], send: (callback: number, callArgs: unknown[]) => void): unknown[] {
  const isMark = (x: unknown): x is CallbackMark => isPlainObject(x) && typeof x.__engineCallback === "number";
  const unmark = (x: CallbackMark) => (...callArgs: unknown[]) => send(x.__engineCallback, callArgs);
  return args.map((arg) => {
    if (isMark(arg)) return unmark(arg);
    if (!isPlainObject(arg)) return arg;
    const out: Record<string, unknown> = {};
    for (const [key, value] of Object.entries(arg)) out[key] = isMark(value) ? unmark(value) : value;
    return out;
  });
}

// Buffers of the typed arrays in a result, so they move to the page instead of being copied.
export function transferablesOf(result: unknown): Transferable[] {
  if (ArrayBuffer.isView(result)) return [result.buffer as ArrayBuffer];
  if (isPlainObject(result))
    return Object.values(result).flatMap((v) => (ArrayBuffer.isView(v) ? [v.buffer as ArrayBuffer] : []));
  return [];
}

// The buffers of a call's byte arguments that are spent once it has returned: what a worker was
// handed is its own, and the engine keeps a copy of whatever it needs. A buffer that goes back with
// the result is not, nor one already let go of.
export function spentInputs(args: unknown[], posted: Transferable[]): ArrayBuffer[] {
  const spent = new Set<ArrayBuffer>();
  for (const arg of args) {
    const buffer = ArrayBuffer.isView(arg) ? arg.buffer : null;
    if (buffer instanceof ArrayBuffer && buffer.byteLength > 0 && !posted.includes(buffer)) spent.add(buffer);
  }
  return [...spent];
}

// A failure as it crosses: an Error's kind and message (structured cloning would keep only some
// kinds, and a WebAssembly.RuntimeError not at all), or any other thrown value as it was.
export type CarriedError = { kind: string; message: string } | { thrown: unknown };

export function carryError(error: unknown): CarriedError {
  if (error instanceof Error || error instanceof DOMException) return { kind: error.name, message: error.message };
  try {
    return { thrown: structuredClone(error) };
  } catch {
    return { thrown: String(error) };
  }
}

const errorKinds: Record<string, new (message: string) => Error> = {
  Error,
  TypeError,
  RangeError,
  SyntaxError,
  ReferenceError,
  EvalError,
  URIError,
  RuntimeError: WebAssembly.RuntimeError,
  CompileError: WebAssembly.CompileError,
  LinkError: WebAssembly.LinkError,
};

// The failure again on the page's side, of its own kind, so that its text reads as it did where
// it was thrown ("RangeError: ...", "RuntimeError: unreachable"); a kind without a constructor
// here keeps its name on a plain Error.
export function errorFromCarried(carried: CarriedError): unknown {
  if ("thrown" in carried) return carried.thrown;
  const Kind = errorKinds[carried.kind];
  if (Kind) return new Kind(carried.message);
  if (typeof DOMException === "function") return new DOMException(carried.message, carried.kind);
  return Object.assign(new Error(carried.message), { name: carried.kind });
}
