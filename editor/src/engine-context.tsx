import { createContext, useContext, type ReactNode } from "react";
import type { Engine } from "../../engine/client";

const EngineContext = createContext<Engine | null>(null);

export function EngineProvider({ engine, children }: { engine: Engine; children: ReactNode }) {
  return <EngineContext.Provider value={engine}>{children}</EngineContext.Provider>;
}

// The loaded engine; the page mounts only after it has loaded.
export function useEngine(): Engine {
  const engine = useContext(EngineContext);
  if (!engine) throw new Error("the engine is not loaded");
  return engine;
}
