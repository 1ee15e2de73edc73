// The picture's place on the page, full screen, and the touch screen's buttons. The CSS
// lays the page out, one grid for each orientation; the picture's size is set here only
// for the shapes CSS cannot give.
import { byId, canvas, focusGame } from './dom.js';
import { settings } from './settings.js';
import { say } from './speech.js';

const stage = byId('stage');
// Parts of the game's screen, in its pixels: the bottle and its frame; and the bottle with
// the panels beside it, the frames' outer edges at 105 and 312 and a little of the
// backdrop around them.
const BottleArea = { x: 104, y: 6, width: 112, height: 188 };
const BottleAndPanels = { x: 101, y: 0, width: 216, height: 200 };
const upright = window.matchMedia('(orientation: portrait)');

// Shows `view` of the game's screen as large as fits the stage, centred in it; the rest of
// the canvas lies outside the stage, which cuts it off.
function showPart(view, tall) {
  const scale = Math.min(stage.clientWidth / view.width, stage.clientHeight / (view.height * tall));
  canvas.style.width = 320 * scale + 'px';
  canvas.style.height = 200 * tall * scale + 'px';
  // At whole pixels of the page, so that each of the game's pixels shows as a block.
  canvas.style.left = Math.round((stage.clientWidth - view.width * scale) / 2 - view.x * scale) + 'px';
  canvas.style.top = Math.round((stage.clientHeight - view.height * tall * scale) / 2 - view.y * tall * scale) + 'px';
}

// The picture's shape: 4:3 as large as fits, square pixels, or 4:3 in whole steps of
// 320 x 240 (the 4:3 as large as fits when not even one step fits).
export function showPicture() {
  const square = settings.picture === 'square';
  // 4:3: a screen pixel is 1.2 times as tall as wide.
  const tall = square ? 1 : 1.2;
  // Upright, the whole screen would come out small: the backdrop left of the bottle only
  // decorates, so the view leaves it out and the bottle and its panels take the width.
  const small = Math.min(stage.clientWidth / 320, stage.clientHeight / (200 * tall)) < 2;
  const view = settings.picture === 'bottle' ? BottleArea
    : settings.picture !== 'whole' && upright.matches && small ? BottleAndPanels : null;
  canvas.classList.toggle('square', square);
  canvas.classList.toggle('cropped', view !== null);
  if (view) {
    showPart(view, tall);
    return;
  }
  canvas.style.left = canvas.style.top = '';
  const step = Math.floor(Math.min(stage.clientWidth / 320, stage.clientHeight / 240));
  if (settings.picture === 'whole' && step >= 1) {
    canvas.style.width = 320 * step + 'px';
    canvas.style.height = 240 * step + 'px';
  } else {
    canvas.style.width = canvas.style.height = '';
  }
}
if (window.ResizeObserver) new ResizeObserver(showPicture).observe(stage);
showPicture();

const fullscreen = byId('fullscreen');
if (!document.fullscreenEnabled) fullscreen.hidden = true;
document.addEventListener('fullscreenchange', function () {
  fullscreen.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
});
fullscreen.addEventListener('click', function () {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(function () {});
  } else {
    byId('game').requestFullscreen().catch(function () {});
  }
  focusGame();
});

// On a touch screen the buttons press the keys; held, the moves repeat as keys do.
function press(button) {
  const key = button.dataset.key;
  window.dispatchEvent(new KeyboardEvent('keydown', {
    key: key, code: button.dataset.code || key, bubbles: true, cancelable: true,
  }));
}

function touchButton(button) {
  let delay = 0;
  let repeat = 0;
  function stop() {
    clearTimeout(delay);
    clearInterval(repeat);
    delay = repeat = 0;
  }
  // A button that ends the game asks for a second tap within three seconds, so that one
  // slip of a finger does not end it.
  let armed = 0;
  const small = button.querySelector('small');
  const words = small ? small.textContent : '';
  function disarm() {
    clearTimeout(armed);
    armed = 0;
    button.classList.remove('armed');
    button.removeAttribute('aria-description');
    if (small) small.textContent = words;
  }
  button.addEventListener('pointerdown', function (event) {
    event.preventDefault();
    stop();
    if (button.hasAttribute('data-twice') && !armed) {
      button.classList.add('armed');
      // In words as well as in colour: the next tap ends the game.
      button.setAttribute('aria-description', 'Tap again to end the game');
      if (small) small.textContent = 'again?';
      say('Tap End again to end the game');
      armed = setTimeout(disarm, 3000);
      return;
    }
    disarm();
    press(button);
    if (button.hasAttribute('data-repeat')) {
      delay = setTimeout(function () {
        repeat = setInterval(function () { press(button); }, 80);
      }, 400);
    }
  });
  ['pointerup', 'pointercancel', 'pointerleave'].forEach(function (type) {
    button.addEventListener(type, stop);
  });
}
document.querySelectorAll('#touch button').forEach(touchButton);
