// The emscripten ES module factory (build/engine/web.mjs).
declare module "*/build/engine/web.mjs" {
  const createPelmoraEngine: (options?: Record<string, unknown>) => Promise<unknown>;
  export default createPelmoraEngine;
}
