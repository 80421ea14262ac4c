// The page's way to the C++ core. The main-thread instance answers the cheap, pure functions the
// views call while drawing; heavy work goes to the engine worker (added with the artwork and PDF
// builders), so the window keeps drawing while it runs.
import createPelmoraEngine from "../../build/engine/web.mjs";
import type { Engine } from "./types";

export type * from "./types";

let instance: Promise<Engine> | undefined;

export function loadEngine(): Promise<Engine> {
  instance ??= createPelmoraEngine() as Promise<Engine>;
  return instance;
}
