// The display handle (an object URL) of every asset, made once per asset id. A cached template
// rendering comes back from the worker under the same id and gets the handle already made.
import type { ImageAsset, WorkerCalls } from "../../../engine/client";

export interface DisplayHandles {
  // The description with the display handle of its id, made from `inHand` (the asset's encoded
  // bytes, when the page has them) or else from the worker's bytes.
  withDisplayHandle(asset: ImageAsset, inHand?: Blob): Promise<ImageAsset>;
  // The display handle with the bytes it shows, which a small copy is made from.
  full(asset: ImageAsset): Promise<{ url: string; blob: Blob }>;
}

export function createDisplayHandles(worker: WorkerCalls, displayHandle: (bytes: Blob) => string): DisplayHandles {
  const handles = new Map<string, Promise<{ url: string; blob: Blob }>>();

  function full(asset: ImageAsset, inHand?: Blob): Promise<{ url: string; blob: Blob }> {
    let handle = handles.get(asset.id);
    if (!handle) {
      const blob = inHand
        ? Promise.resolve(inHand)
        : worker
            .call("assetBytes", [asset.id])
            .then((bytes) => new Blob([bytes as Uint8Array<ArrayBuffer>], { type: asset.mime }));
      handle = blob.then((b) => ({ url: displayHandle(b), blob: b }));
      handles.set(asset.id, handle);
      handle.catch(() => handles.delete(asset.id));
    }
    return handle;
  }

  async function withDisplayHandle(asset: ImageAsset, inHand?: Blob): Promise<ImageAsset> {
    const { url } = await full(asset, inHand);
    return asset.url === url ? asset : { ...asset, url };
  }

  return { withDisplayHandle, full: (asset) => full(asset) };
}
