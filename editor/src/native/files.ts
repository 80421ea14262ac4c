// The page's six ways to the user's files: the native open and save dialogs and whole-file reads
// and writes. Every path a dialog answers may be read and written for the rest of the run; other
// paths only inside the home folder tree or on a mounted volume, with no dot-name on the way.
// Bytes cross the bridge raw in both directions; text is UTF-8 on this side of it.

import { callNative } from "./callNative";

export interface FileFilter {
  name: string;
  extensions: string[]; // without the dot
}

export interface OpenDialogOptions {
  multiple?: boolean;
  filters?: FileFilter[];
}

export interface SaveDialogOptions {
  defaultPath?: string; // the proposed file name
  filters?: FileFilter[];
}

// null when the user cancels; a list (never empty) only with `multiple`.
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return callNative("dialog:open", { options });
}

export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return callNative("dialog:save", { options });
}

// A file of more than 4 MiB may come on a resizable ArrayBuffer of its own, whose memory need not be
// zeroed first: hand it to a worker, or read it in place. TextDecoder refuses a view of such a
// buffer, and WebKit's Blob and fetch take one as its text ("66,73,…"); give them a copy (slice).
export function readFileBytes(path: string): Promise<Uint8Array> {
  return callNative<Uint8Array>("file:read_file", { path });
}

// A leading byte-order mark is dropped and every invalid sequence becomes U+FFFD.
const utf8 = new TextDecoder("utf-8");

export async function readFileText(path: string): Promise<string> {
  const bytes = await readFileTextBytes(path);
  return utf8.decode(bytes.buffer instanceof ArrayBuffer && bytes.buffer.resizable ? bytes.slice() : bytes);
}

// A text file's bytes as read (a large one as readFileBytes says), for a reader that decodes them
// off the page's thread (the engine worker reads a project file so).
export function readFileTextBytes(path: string): Promise<Uint8Array> {
  return callNative<Uint8Array>("file:read_text_file", { path });
}

// The bytes are taken where they lie: leave them as they are until the write has answered (and
// keep them on this side: bytes the shell wrote from cannot be transferred to a worker).
export async function writeFileBytes(path: string, bytes: Uint8Array): Promise<void> {
  await callNative("file:write_file", bytes, { headers: writeHeaders(path) });
}

// UTF-8 without a byte-order mark; a lone surrogate becomes U+FFFD.
export async function writeFileText(path: string, text: string): Promise<void> {
  await callNative("file:write_text_file", new TextEncoder().encode(text), { headers: writeHeaders(path) });
}

function writeHeaders(path: string): Record<string, string> {
  // The page passes no write options: the header holds what JSON.stringify makes of none, which
  // the native side reads as "use the defaults" (create or truncate).
  return { path: encodeURIComponent(path), options: String(JSON.stringify(undefined)) };
}
