// Asking the score board that serves the page: its API is on the page's own origin.

// An answer of the board's: its status and JSON, or status 0 when none came in time.
export function ask(method, path, body, headers) {
  const stop = new AbortController();
  const timer = setTimeout(function () { stop.abort(); }, 8000);
  return fetch(path, { method: method, body: body, headers: headers || {}, cache: 'no-store',
                       signal: stop.signal }).then(function (response) {
    return response.text().then(function (text) {
      return { status: response.status, json: jsonOf(text),
               retryAfter: Number(response.headers.get('Retry-After')) || 0 };
    });
  }, function () {
    return { status: 0, json: null, retryAfter: 0 };
  }).finally(function () { clearTimeout(timer); });
}

function jsonOf(text) {
  try {
    return JSON.parse(text);
  } catch (error) {
    return null;
  }
}

// The board's own reason in an answer, or `otherwise`.
export function why(answer, otherwise) {
  return answer.json && typeof answer.json.error === 'string' ? answer.json.error : otherwise;
}

// The bytes of a counted game on the board.
export function boardRecording(game) {
  const stop = new AbortController();
  const timer = setTimeout(function () { stop.abort(); }, 8000);
  return fetch('/v1/games/' + encodeURIComponent(game) + '/recording', { cache: 'no-store', signal: stop.signal })
    .then(function (response) {
      if (response.ok) return response.arrayBuffer().then(function (buffer) { return new Uint8Array(buffer); });
      return response.text().then(function (text) {
        throw new Error(why({ json: jsonOf(text) }, 'it answered ' + response.status));
      });
    }, function () {
      throw new Error('the board cannot be reached');
    }).finally(function () { clearTimeout(timer); });
}
