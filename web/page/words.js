// The end panel's title for each end the program names; a completed game ends at the last
// level, which the program gives with it.
const titles = {
  esc: 'Game over',
  blocked: 'The bottle is full',
};

export function endTitle(name, level) {
  return name === 'completed' ? 'All ' + level + ' levels done' : titles[name] || 'Game over';
}

// How a game ended, in a few words, for the best scores and a replay's last line.
export const EndWords = {
  esc: 'Ended with Esc',
  blocked: 'Bottle full',
  completed: 'All levels done',
  'time-limit': 'Out of time',
  closed: 'Window closed',
};
