import { useEffect, useState, type RefObject } from "react";

// Whether an element of a scrolling main area lies within a screenful of its visible part. The
// page cells use it to keep a picture only while it is near the screen: a long book of 300 DPI
// pictures would otherwise hold every one of them decoded (some 34 MB each at 8.5 x 11 in).
// One observer serves every cell of a main area.
const margin = "100% 0px";
const observers = new WeakMap<Element, { observer: IntersectionObserver; listeners: Map<Element, (near: boolean) => void> }>();

function observerFor(root: Element) {
  let entry = observers.get(root);
  if (!entry) {
    const listeners = new Map<Element, (near: boolean) => void>();
    const observer = new IntersectionObserver(
      (changes) => changes.forEach((c) => listeners.get(c.target)?.(c.isIntersecting)),
      { root, rootMargin: margin },
    );
    observers.set(root, (entry = { observer, listeners }));
  }
  return entry;
}

export function useNearScreen(ref: RefObject<Element | null>): boolean {
  const [near, setNear] = useState(false);
  useEffect(() => {
    const element = ref.current;
    const root = element?.closest("main");
    if (!element || !root) {
      setNear(true);
      return;
    }
    const { observer, listeners } = observerFor(root);
    listeners.set(element, setNear);
    observer.observe(element);
    return () => {
      observer.unobserve(element);
      listeners.delete(element);
    };
  }, [ref]);
  return near;
}
