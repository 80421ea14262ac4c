// The page's one way to reach native code. The shell places window.__pelmoraInvoke into every
// page load (the shell's bridge.js); this module turns the page's arguments into what crosses the
// bridge and back.
//
// - A byte array as `args` goes unchanged as the call's raw body.
// - Anything else goes as JSON: byte arrays inside it become arrays of numbers, Maps objects.
// - A JSON result arrives parsed (null when the command returns nothing), a raw result as a
//   Uint8Array. A failure rejects with the native error text, unchanged.

export type NativeArgs = unknown;

export interface CallOptions {
  headers?: Record<string, string>;
}

type Invoke = (command: string, body: unknown, headers?: Record<string, string>) => Promise<unknown>;

declare global {
  interface Window {
    __pelmoraInvoke?: Invoke;
  }
}

function jsonReady(value: unknown): unknown {
  if (value instanceof Uint8Array || value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
  if (ArrayBuffer.isView(value)) return Array.from(new Uint8Array(value.buffer, value.byteOffset, value.byteLength));
  if (value instanceof Map) {
    const out: Record<string, unknown> = {};
    for (const [k, v] of value) out[String(k)] = jsonReady(v);
    return out;
  }
  if (Array.isArray(value)) return value.map(jsonReady);
  if (value !== null && typeof value === "object") {
    if (typeof (value as { toJSON?: unknown }).toJSON === "function") return value;
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value)) out[k] = jsonReady(v);
    return out;
  }
  return value;
}

export function callNative<T = unknown>(command: string, args: NativeArgs = {}, options: CallOptions = {}): Promise<T> {
  const invoke = window.__pelmoraInvoke;
  if (!invoke) return Promise.reject("the native bridge is not available in this page");
  const raw = args instanceof Uint8Array || args instanceof ArrayBuffer;
  return invoke(command, raw ? args : jsonReady(args), options.headers) as Promise<T>;
}
