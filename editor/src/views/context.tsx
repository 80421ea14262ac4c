// What the views read while drawing: the main-thread engine (cheap, pure, synchronous), the
// template renderings for the thumbnails and the preview, and the thumbnails' small copies.
import { createContext, useContext } from "react";
import type { Book, Engine, ImageAsset } from "../../../engine/client";

export interface ViewServices {
  engine: Engine;
  renderTemplate(kind: string, book: Book, count: number, signal?: AbortSignal): Promise<ImageAsset>;
  displayCopy(asset: ImageAsset, longest: number, signal?: AbortSignal): Promise<string>;
}

export const ViewContext = createContext<ViewServices | null>(null);

export function useViewServices(): ViewServices {
  const services = useContext(ViewContext);
  if (!services) throw new Error("views drawn outside EditorWindow");
  return services;
}

export const useEngine = (): Engine => useViewServices().engine;
