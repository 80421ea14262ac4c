// Image files made by the tests: PNG bytes drawn here, JPEGs encoded by the node engine.
import { createRequire } from "node:module";
import type { NodeEngine } from "./nodeEngine";

const require = createRequire(import.meta.url);
const { makePng } = require("../../../engine/tests/png.cjs") as {
  makePng(w: number, h: number, pixel: (x: number, y: number) => number[]): Uint8Array;
};

export function png(w: number, h: number, rgb: [number, number, number] = [30, 120, 220]): Uint8Array {
  return new Uint8Array(makePng(w, h, (x, y) => ((x + y) % 7 ? [...rgb, 255] : [250, 250, 250, 255])));
}

export function jpeg(engine: NodeEngine, w: number, h: number): Uint8Array {
  return engine.assetBytes(engine.importImageBytes("/fixture.png", png(w, h)));
}
