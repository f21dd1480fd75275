// How a page's picture is set beside what reached the screen, for the tests
// and the page's benchmark alike.
'use strict';

// The largest 4:3 rectangle in width x height, centred, as the program's letterbox gives it.
function letterbox(width, height) {
  const w = width * 3 >= height * 4 ? Math.floor((height * 4) / 3) : width;
  const h = width * 3 >= height * 4 ? height : Math.floor((width * 3) / 4);
  return {x: Math.floor((width - w) / 2), y: Math.floor((height - h) / 2), width: w, height: h};
}

// The share of the expected picture's lit (not black) pixels that the screen shows
// exactly, with the picture at the place on the screen (near its CSS box times the pixel
// ratio) where most of them match; and the worst channel of those that do not.
function exactShare(screen, expected, near) {
  let best = {share: -1};
  for (let dy = -2; dy <= 2; ++dy) {
    for (let dx = -2; dx <= 2; ++dx) {
      const left = near.x + dx;
      const top = near.y + dy;
      let lit = 0;
      let exact = 0;
      let worst = 0;
      for (let y = 0; y < expected.height; ++y) {
        for (let x = 0; x < expected.width; ++x) {
          const e = (y * expected.width + x) * 4;
          if (!expected.rgba[e] && !expected.rgba[e + 1] && !expected.rgba[e + 2]) continue;
          ++lit;
          const sx = left + x;
          const sy = top + y;
          if (sx < 0 || sy < 0 || sx >= screen.width || sy >= screen.height) continue;
          const s = (sy * screen.width + sx) * 4;
          let error = 0;
          for (let c = 0; c < 3; ++c) error = Math.max(error, Math.abs(screen.rgba[s + c] - expected.rgba[e + c]));
          if (error === 0) ++exact;
          else worst = Math.max(worst, error);
        }
      }
      const share = lit ? exact / lit : 0;
      if (share > best.share) best = {share, lit, worst, at: [left, top]};
    }
  }
  return best;
}

module.exports = {letterbox, exactShare};
