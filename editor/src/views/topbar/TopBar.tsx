// The top bar: brand, the Interior and Cover tabs, and Open and Save (always enabled, also while busy).
import type { EditorTab } from "../../state/book";

const tabs: [EditorTab, string][] = [
  ["interior", "Interior"],
  ["cover", "Cover"],
];

export interface TopBarProps {
  activeTab: EditorTab;
  onTab(tab: EditorTab): void;
  onOpen(): void;
  onSave(): void;
}

export function TopBar({ activeTab, onTab, onOpen, onSave }: TopBarProps) {
  return (
    <header className="topbar">
      <div className="brand">
        <span className="brand-mark" aria-hidden="true" />
        Pelmora
      </div>
      <nav className="tabs" aria-label="Sections">
        {tabs.map(([tab, text]) => (
          <button key={tab} type="button" className={tab === activeTab ? "on" : undefined} onClick={() => onTab(tab)}>
            {text}
          </button>
        ))}
      </nav>
      <div className="topbar-actions">
        <button type="button" onClick={onOpen}>
          Open{"\u2026"}
        </button>
        <button type="button" onClick={onSave}>
          Save
        </button>
      </div>
    </header>
  );
}
