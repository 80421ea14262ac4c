// Small display copies of assets for the grid cells: one per asset id, made once, in a worker.
//
// A cell shows a picture a couple of hundred pixels high; decoding a 2550 × 3300 page for it holds
// 34 MB, a copy of 512 pixels 0.8 MB. The preview, the cover view and the exports keep the full
// artwork and its display handle.
import type { ImageAsset } from "../../../engine/client";
import type { WorkerCalls } from "./assets";

// The copy's longest side: about twice the longest side of the largest thumbnail box the grid shows
// in a window of three or more columns (cells of 150 to some 205 pixels wide, the box some 190 × 250
// at 8.5 × 11 in and 190 × 300 at 5 × 8), so that it stays sharp on a screen of two pixels a point.
export const displayCopyLongest = 512;

export interface DisplayCopies {
  // The display handle of the asset's small copy (the full handle when the asset is no larger).
  // Requests for one id share one copy; one whose every asker has aborted before its making began
  // is never made (it rejects with an AbortError), and a failed one is asked again next time.
  handle(asset: ImageAsset, signal?: AbortSignal): Promise<string>;
  // A copy made elsewhere (by an import's checker) for the asset.
  adopt(asset: ImageAsset, copy: Uint8Array): void;
}

export interface DisplayCopyDeps {
  // The worker that makes the copies, asked for when the first one is needed.
  copier(): WorkerCalls;
  // The asset's full display handle and its encoded bytes.
  full(asset: ImageAsset): Promise<{ url: string; blob: Blob }>;
  displayHandle(bytes: Blob): string;
}

interface Making {
  asset: ImageAsset;
  promise: Promise<string>;
  settle: { resolve(url: string): void; reject(error: unknown): void };
  askers: number;
}

export function createDisplayCopies(deps: DisplayCopyDeps): DisplayCopies {
  const copies = new Map<string, Promise<string>>();
  const makings = new Map<string, Making>();
  // Copies go to the worker one at a time in the order asked, so that cells scrolled past before
  // their turn cost nothing.
  const waiting: Making[] = [];
  let making = false;
  let copier: WorkerCalls | undefined;

  const small = (asset: ImageAsset) => Math.max(asset.pxW, asset.pxH) <= displayCopyLongest;
  const jpegHandle = (bytes: Uint8Array) => deps.displayHandle(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: "image/jpeg" }));

  async function make(asset: ImageAsset): Promise<string> {
    const { url, blob } = await deps.full(asset);
    if (small(asset)) return url;
    const bytes = new Uint8Array(await blob.arrayBuffer());
    copier ??= deps.copier();
    return jpegHandle(await copier.call<Uint8Array>("displayCopy", [bytes, displayCopyLongest], [bytes.buffer]));
  }

  function makeNext() {
    if (making) return;
    const next = waiting.shift();
    if (!next) return;
    makings.delete(next.asset.id);
    if (next.askers === 0) {
      next.settle.reject(new DOMException("no view wants this copy any more", "AbortError"));
      makeNext();
      return;
    }
    making = true;
    const made = make(next.asset);
    copies.set(next.asset.id, made);
    made
      .then(next.settle.resolve, (error) => {
        copies.delete(next.asset.id);
        next.settle.reject(error);
      })
      .finally(() => {
        making = false;
        makeNext();
      });
  }

  function handle(asset: ImageAsset, signal?: AbortSignal): Promise<string> {
    const made = copies.get(asset.id);
    if (made) return made;
    let wanted = makings.get(asset.id);
    if (!wanted) {
      let settle!: Making["settle"];
      const promise = new Promise<string>((resolve, reject) => (settle = { resolve, reject }));
      promise.catch(() => {}); // an abandoned copy is nobody's failure
      wanted = { asset, promise, settle, askers: 0 };
      makings.set(asset.id, wanted);
      waiting.push(wanted);
    }
    const asking = wanted;
    asking.askers++;
    signal?.addEventListener("abort", () => asking.askers--, { once: true });
    queueMicrotask(makeNext);
    return asking.promise;
  }

  function adopt(asset: ImageAsset, copy: Uint8Array) {
    if (!small(asset) && !copies.has(asset.id)) copies.set(asset.id, Promise.resolve(jpegHandle(copy)));
  }

  return { handle, adopt };
}
