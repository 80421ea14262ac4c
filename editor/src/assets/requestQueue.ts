// Requests to a worker that views ask for and may stop waiting for: one answer per key, made one
// at a time in the order asked, so that a request every asker has given up on before its turn
// costs nothing. The template renderings and the grid's display copies both wait here.
export interface RequestQueue<T> {
  // The answer for `key`: the one made or on its way, or else `make`'s, queued behind the others.
  // Askers of one key share its answer. A request whose every asker has aborted before its making
  // began is never made (it rejects with an AbortError); a skipped or failed one is made anew when
  // asked again.
  ask(key: string, make: () => Promise<T>, signal?: AbortSignal): Promise<T>;
  // An answer made elsewhere, for a key not asked for yet.
  put(key: string, answer: T): void;
}

interface Request<T> {
  key: string;
  make: () => Promise<T>;
  answer: Promise<T>;
  settle: { resolve(answer: T): void; reject(error: unknown): void };
  // Askers still waiting for it; a request nobody waits for any more is skipped before it starts.
  askers: number;
}

// `what` names the answer in the AbortError of a skipped request.
export function createRequestQueue<T>(what: string): RequestQueue<T> {
  // Every answer made or on its way, by key; the requests not begun yet, by key and in order.
  const answers = new Map<string, Promise<T>>();
  const requests = new Map<string, Request<T>>();
  const waiting: Request<T>[] = [];
  let making = false;

  function makeNext() {
    if (making) return;
    const next = waiting.shift();
    if (!next) return;
    requests.delete(next.key);
    if (next.askers === 0) {
      answers.delete(next.key);
      next.settle.reject(new DOMException(`no view wants this ${what} any more`, "AbortError"));
      makeNext();
      return;
    }
    making = true;
    next
      .make()
      .then(next.settle.resolve, (error) => {
        answers.delete(next.key);
        next.settle.reject(error);
      })
      .finally(() => {
        making = false;
        makeNext();
      });
  }

  function queued(key: string, make: () => Promise<T>): Request<T> {
    let settle!: Request<T>["settle"];
    const answer = new Promise<T>((resolve, reject) => (settle = { resolve, reject }));
    answer.catch(() => {}); // an abandoned request is nobody's failure
    const request = { key, make, answer, settle, askers: 0 };
    answers.set(key, answer);
    requests.set(key, request);
    waiting.push(request);
    return request;
  }

  function ask(key: string, make: () => Promise<T>, signal?: AbortSignal): Promise<T> {
    let request = requests.get(key);
    if (!request) {
      const made = answers.get(key);
      if (made) return made;
      request = queued(key, make);
    }
    const asking = request;
    asking.askers++;
    signal?.addEventListener("abort", () => asking.askers--, { once: true });
    queueMicrotask(makeNext);
    return asking.answer;
  }

  function put(key: string, answer: T) {
    if (!answers.has(key)) answers.set(key, Promise.resolve(answer));
  }

  return { ask, put };
}
