// An engine instance over an already compiled module, so the main thread and the worker share
// one compilation.
import createPelmoraEngine from "../../build/engine/web.mjs";

type Done = (instance: WebAssembly.Instance, module: WebAssembly.Module) => void;

export function instantiate(module: WebAssembly.Module): Promise<unknown> {
  return createPelmoraEngine({
    instantiateWasm(imports: WebAssembly.Imports, done: Done) {
      WebAssembly.instantiate(module, imports).then((instance) => done(instance, module));
      return {};
    },
  });
}
