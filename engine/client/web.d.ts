// The emscripten ES module factory (build/engine/web.mjs).
declare module "*/build/engine/web.mjs" {
  const createPelmoraEngine: (options?: Record<string, unknown>) => Promise<unknown>;
  export default createPelmoraEngine;
}

declare module "*/build/engine/web.wasm?url" {
  const url: string;
  export default url;
}

declare module "*?worker&inline" {
  const WorkerFactory: new () => Worker;
  export default WorkerFactory;
}
