// Everything the editor uses outside its own state: the main-thread engine, the asset service over
// the engine worker, the exports on workers of their own, and the native dialogs and files.
// main.tsx makes the real ones.
import type { Engine, WorkerCalls } from "../../engine/client";
import type { Assets } from "./assets/assets";
import type { Exporter } from "./assets/exporter";
import type { Dialogs, Files } from "./flows/collaborators";

export interface EditorServices {
  engine: Engine;
  assets: Assets;
  worker: WorkerCalls;
  exporter: Exporter;
  dialogs: Dialogs;
  files: Files;
}
