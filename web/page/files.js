// Files the visitor saves from the page.

function two(n) {
  return (n < 10 ? '0' : '') + n;
}

// A saved game's file name says when it was played and its score:
// zirks-2030-01-01-0800-score-1200.zrec. `when` is [year, month, day, hours, minutes].
export function fileName(when, score) {
  return 'zirks-' + when[0] + '-' + two(Number(when[1])) + '-' + two(Number(when[2])) + '-' +
    two(Number(when[3])) + two(Number(when[4])) + '-score-' + score + '.zrec';
}

export function saveFile(bytes, name) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(function () { URL.revokeObjectURL(url); }, 0);
}
