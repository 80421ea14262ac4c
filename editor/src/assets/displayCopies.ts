// Small display copies of assets for the grid cells: one per asset id, made once, in a worker.
//
// A cell shows a picture a couple of hundred pixels high; decoding a 2550 × 3300 page for it holds
// 34 MB, a copy of 512 pixels 0.8 MB. The preview, the cover view and the exports keep the full
// artwork and its display handle.
import type { ImageAsset, WorkerCalls } from "../../../engine/client";
import type { DisplayHandles } from "./displayHandles";
import { createRequestQueue } from "./requestQueue";

// The copy's longest side: about twice the longest side of the largest thumbnail box the grid shows
// in a window of three or more columns (cells of 150 to some 205 pixels wide, the box some 190 × 250
// at 8.5 × 11 in and 190 × 300 at 5 × 8), so that it stays sharp on a screen of two pixels a point.
export const displayCopyLongest = 512;

export interface DisplayCopies {
  // The display handle of the asset's small copy (the full handle when the asset is no larger).
  // Requests for one id share one copy; one whose every asker has aborted before its making began
  // is never made (it rejects with an AbortError), and a failed one is asked again next time. The
  // handle lasts while an asker holds it, that is until its signal aborts (an asker without one
  // holds it for good): then it is revoked, so that the web view lets go of the picture it
  // decoded from it, and a later request gets a new handle of the same copy.
  handle(asset: ImageAsset, signal?: AbortSignal): Promise<string>;
  // A copy made elsewhere (by an import's checker) for the asset.
  adopt(asset: ImageAsset, copy: Uint8Array): void;
}

export interface DisplayCopyDeps {
  // The worker that makes the copies, asked for when the first one is needed.
  copier(): WorkerCalls;
  // The asset's full display handle and its encoded bytes.
  full: DisplayHandles["full"];
  displayHandle(bytes: Blob): string;
  revokeHandle(url: string): void;
}

export function createDisplayCopies(deps: DisplayCopyDeps): DisplayCopies {
  // Copies go to the worker one at a time in the order asked, so that cells scrolled past before
  // their turn cost nothing. Each is kept as its bytes (or, for an asset no larger than a copy,
  // as the asset's full handle), and has a handle while some asker holds it.
  const copies = createRequestQueue<Blob | string>("copy");
  const held = new Map<string, { url: string; holders: number }>();
  let copier: WorkerCalls | undefined;

  const small = (asset: ImageAsset) => Math.max(asset.pxW, asset.pxH) <= displayCopyLongest;
  const jpeg = (bytes: Uint8Array) => new Blob([bytes as Uint8Array<ArrayBuffer>], { type: "image/jpeg" });

  async function make(asset: ImageAsset): Promise<Blob | string> {
    const { url, blob } = await deps.full(asset);
    if (small(asset)) return url;
    const bytes = new Uint8Array(await blob.arrayBuffer());
    copier ??= deps.copier();
    return jpeg(await copier.call("displayCopy", [bytes, displayCopyLongest], [bytes.buffer]));
  }

  async function handle(asset: ImageAsset, signal?: AbortSignal): Promise<string> {
    const copy = await copies.ask(asset.id, () => make(asset), signal);
    if (typeof copy === "string") return copy;
    signal?.throwIfAborted();
    let shown = held.get(asset.id);
    if (!shown) held.set(asset.id, (shown = { url: deps.displayHandle(copy), holders: 0 }));
    const holding = shown;
    if (!signal) holding.holders = Infinity;
    holding.holders++;
    signal?.addEventListener(
      "abort",
      () => {
        if (--holding.holders > 0 || held.get(asset.id) !== holding) return;
        held.delete(asset.id);
        deps.revokeHandle(holding.url);
      },
      { once: true },
    );
    return holding.url;
  }

  return {
    handle,
    adopt(asset, copy) {
      if (!small(asset)) copies.put(asset.id, jpeg(copy));
    },
  };
}
