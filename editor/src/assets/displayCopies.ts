// Small display copies of assets for the grid cells: one per asset id and size, made once, in a
// worker.
//
// A cell shows a picture a couple of hundred pixels high; decoding a 2550 × 3300 page for it holds
// 34 MB, a copy of 256 pixels 0.2 MB. The grid asks for copies as large as its thumbnails in the
// window's own pixels (views/thumbnail/copySize.ts). The preview, the cover view and the exports
// keep the full artwork and its display handle.
import type { ImageAsset, WorkerCalls } from "../../../engine/client";
import type { DisplayHandles } from "./displayHandles";
import { createRequestQueue } from "./requestQueue";

export interface DisplayCopies {
  // The display handle of the asset's small copy, fitted into `longest` × `longest` pixels (the
  // full handle when the asset is no larger). Requests for one id and size share one copy; one
  // whose every asker has aborted before its making began is never made (it rejects with an
  // AbortError), and a failed one is asked again next time. The handle lasts while an asker holds
  // it, that is until its signal aborts (an asker without one holds it for good): then it is
  // revoked, so that the web view lets go of the picture it decoded from it, and a later request
  // gets a new handle of the same copy.
  handle(asset: ImageAsset, longest: number, signal?: AbortSignal): Promise<string>;
  // The size the grid asks for now, which an import's checkers make their copies at.
  longest(): number;
  // A copy made elsewhere (by an import's checker), fitted into `longest`.
  adopt(asset: ImageAsset, copy: Uint8Array, longest: number): void;
}

export interface DisplayCopyDeps {
  // The worker that makes the copies, asked for when the first one is needed.
  copier(): WorkerCalls;
  // The asset's full display handle and its encoded bytes.
  full: DisplayHandles["full"];
  displayHandle(bytes: Blob): string;
  revokeHandle(url: string): void;
  // The size the grid asks for now.
  longest(): number;
}

export function createDisplayCopies(deps: DisplayCopyDeps): DisplayCopies {
  // Copies go to the worker one at a time in the order asked, so that cells scrolled past before
  // their turn cost nothing. A copy is known by its asset's id and its size, so that a window
  // moved to a screen of another pixel ratio gets copies of its own. Each is kept as its bytes
  // (or, for an asset no larger than a copy, as the asset's full handle), and has a handle while
  // some asker holds it.
  const copies = createRequestQueue<Blob | string>("copy");
  const held = new Map<string, { url: string; holders: number }>();
  let copier: WorkerCalls | undefined;

  const small = (asset: ImageAsset, longest: number) => Math.max(asset.pxW, asset.pxH) <= longest;
  const keyOf = (asset: ImageAsset, longest: number) => `${longest} ${asset.id}`;
  const jpeg = (bytes: Uint8Array) => new Blob([bytes as Uint8Array<ArrayBuffer>], { type: "image/jpeg" });

  async function make(asset: ImageAsset, longest: number): Promise<Blob | string> {
    const { url, blob } = await deps.full(asset);
    if (small(asset, longest)) return url;
    const bytes = new Uint8Array(await blob.arrayBuffer());
    copier ??= deps.copier();
    return jpeg(await copier.call("displayCopy", [bytes, longest], [bytes.buffer]));
  }

  async function handle(asset: ImageAsset, longest: number, signal?: AbortSignal): Promise<string> {
    const key = keyOf(asset, longest);
    const copy = await copies.ask(key, () => make(asset, longest), signal);
    if (typeof copy === "string") return copy;
    signal?.throwIfAborted();
    let shown = held.get(key);
    if (!shown) held.set(key, (shown = { url: deps.displayHandle(copy), holders: 0 }));
    const holding = shown;
    if (!signal) holding.holders = Infinity;
    holding.holders++;
    signal?.addEventListener(
      "abort",
      () => {
        if (--holding.holders > 0 || held.get(key) !== holding) return;
        held.delete(key);
        deps.revokeHandle(holding.url);
      },
      { once: true },
    );
    return holding.url;
  }

  return {
    handle,
    longest: deps.longest,
    adopt(asset, copy, longest) {
      if (!small(asset, longest)) copies.put(keyOf(asset, longest), jpeg(copy));
    },
  };
}
