import { createRoot } from "react-dom/client";
import { loadEngine } from "../../engine/client";
import { EngineProvider } from "./engine-context";
import { EditorWindow } from "./EditorWindow";
import "./style.css";

const engine = await loadEngine();
createRoot(document.getElementById("root")!).render(
  <EngineProvider engine={engine}>
    <EditorWindow />
  </EngineProvider>,
);
