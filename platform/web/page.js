// The page around the program: its keyboard, touch controls, gamepads, layout,
// the Record and Share buttons, and the service worker. Every key, tap and
// gamepad button reaches the program as a PC key press through the program's
// own keyboard rules (skyloom_key, skyloom_gamepad); the page never types into
// the keyboard queue itself.
'use strict';
(() => {
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const stage = $('stage');
  const bar = $('bar');
  const touch = $('touch');
  const message = $('message');
  const buttons = {
    flyAgain: $('fly-again'), pause: $('pause'), record: $('record'), share: $('share'),
    touch: $('touch-toggle'), fullScreen: $('full-screen'), help: $('help-toggle'),
  };
  const help = $('help');
  const focusScreen = () => canvas.focus({preventScroll: true});

  // ---- What the program is doing -------------------------------------------------------
  // body[data-state]: loading, prompt, flying, paused, ended, failed, traced.
  let state = 'loading';
  let ready = false;
  let pausedFrom = null;
  const setState = (next) => {
    state = next;
    document.body.dataset.state = next;
    buttons.pause.setAttribute('aria-pressed', String(next === 'paused'));
    buttons.pause.textContent = next === 'paused' ? 'Pause: any key goes on' : 'Pause';
  };
  setState('loading');

  const messages = [];
  // Shows a line of the program's (an error unless it is a note) under the buttons.
  function say(text, kind = 'error') {
    if (!text || messages[messages.length - 1] === text) return;
    messages.push(text);
    if (messages.length > 4) messages.shift();
    message.textContent = messages.join('\n');
    message.className = kind === 'note' ? 'note' : '';
    message.hidden = false;
  }
  const clearMessages = () => {
    messages.length = 0;
    message.hidden = true;
    message.textContent = '';
  };

  // ---- The page's query and the shared flight ------------------------------------------
  // ?keys=SCRIPT&frames=N&refresh=HZ: a scripted run on the headless host's clock;
  // ?frames=N alone: the flight stops after frame N; ?trace=1: a flight keeps its trace;
  // ?scaling=nearest: whole emulated pixels, no blending; #flight=SCRIPT: a shared flight.
  const query = new URLSearchParams(location.search);
  const scripted = query.has('keys');
  const args = scripted ? ['--headless'] : [];
  for (const name of ['keys', 'frames', 'refresh']) {
    if (query.has(name)) args.push('--' + name, query.get(name));
  }
  if (query.has('trace') && !scripted) args.push('--page-trace');
  const flightPrefix = '#flight=';
  if (!scripted && location.hash.startsWith(flightPrefix)) {
    try {
      args.push('--keys', decodeURIComponent(location.hash.slice(flightPrefix.length)));
    } catch {
      say('skyloom: this link\'s flight is not a key script it can read (its escapes are broken)');
    }
  }
  const nearest = query.get('scaling') === 'nearest';
  if (query.has('scaling') && !nearest && query.get('scaling') !== 'sharp') {
    say(`skyloom: scaling takes sharp or nearest, not '${query.get('scaling')}'; the picture is sharp`);
  }
  const refreshHz = Number(query.get('refresh')) || 70;
  canvas.classList.toggle('nearest', nearest);

  // The trace of a scripted run, or of a flight with ?trace=1, in pieces as it is written.
  // A run of any length flies in bounded memory: the program hands its trace over as it
  // goes, and the page keeps the first 64 MiB of it (some 60,000 frames).
  const traceParts = [];
  const traceKeptChars = 64 << 20;
  let traceChars = 0;
  function keepTrace(text) {
    if (traceChars >= traceKeptChars) return;
    if (traceChars + text.length > traceKeptChars) {
      text = text.slice(0, text.lastIndexOf('\n', traceKeptChars - traceChars) + 1);
      const frames = traceParts.join('').split('\n').length - 1 + text.split('\n').length - 1;
      say(`skyloom: note: the page keeps the trace of the first ${frames} frames only; the flight goes on`, 'note');
      traceChars = traceKeptChars;
    } else {
      traceChars += text.length;
    }
    traceParts.push(text);
  }

  window.Module = {
    canvas,
    arguments: args,
    print: (text) => console.log(text),
    // Everything the program says on stderr is said on the page as well.
    printErr: (text) => {
      console.error(text);
      if (/^skyloom: /.test(text)) say(text, /^skyloom: note: /.test(text) ? 'note' : 'error');
    },
    onAbort: (what) => {
      say(`skyloom: the program stopped: ${what}`);
      setState('failed');
    },
    onRuntimeInitialized: () => {
      ready = true;
      layout();
    },
    onTraceText: keepTrace,
    onHostEvent: hostEvent,
    onRetrace: (frame) => recorder.retrace(frame),
    get trace() { return traceParts.join(''); },
    // emscripten copies Module's properties and back again as it starts.
    set trace(text) {
      traceParts.splice(0, traceParts.length, text);
      traceChars = text.length;
    },
  };

  window.addEventListener('error', (event) => say(`skyloom: ${event.message || 'the page failed'}`));
  window.addEventListener('unhandledrejection', (event) => say(`skyloom: ${event.reason}`));

  function hostEvent(event, detail) {
    switch (event) {
      case 'prompt':
      case 'flying':
        setState(event);
        buttons.flyAgain.hidden = true;
        if (!isPageControl(document.activeElement) || document.activeElement === buttons.flyAgain) focusScreen();
        break;
      case 'paused':
        pausedFrom = state;
        setState('paused');
        break;
      case 'resumed':
        setState(pausedFrom || 'flying');
        break;
      case 'replayed':
        say('skyloom: note: the shared flight has been replayed; it is yours from here', 'note');
        break;
      case 'ended':
        setState('ended');
        recorder.stop({lastPicture: true});
        buttons.flyAgain.hidden = false;
        if (!isPageControl(document.activeElement) || document.activeElement === buttons.pause) buttons.flyAgain.focus();
        break;
      case 'failed':
        say(detail);
        setState('failed');
        recorder.stop();
        break;
      case 'note':
        say(detail, 'note');
        break;
      case 'traced':
        setState('traced');
        break;
    }
  }

  // ---- Keys ----------------------------------------------------------------------------
  function pressKey(key, code, flags) {
    if (!ready) return 0;
    const texts = Module._skyloom_key_texts();
    Module.stringToUTF8(key, texts, 64);
    Module.stringToUTF8(code, texts + 64, 64);
    return Module._skyloom_key(flags);
  }
  const keptFromBrowser = 1;
  const endedPause = 2;
  const numLockFlag = 32;

  function keyFlags(event) {
    const has = (name) => (event.getModifierState ? event.getModifierState(name) : false);
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
        (event.metaKey ? 8 : 0) | (has('AltGraph') ? 16 : 0) |
        (!event.getModifierState || has('NumLock') ? numLockFlag : 0);
  }

  // The page's own controls: while one has the focus, its keys are the page's.
  function isPageControl(element) {
    return !!element && element !== canvas && element !== document.body &&
        (bar.contains(element) || help.contains(element) || touch.contains(element));
  }
  const firstPageControl = () => [...bar.querySelectorAll('button, input')].find((b) => !b.hidden && b.offsetParent);

  document.addEventListener('keydown', (event) => {
    // The system key with Esc: no PC program sees the system key, so this is the page's.
    if (event.metaKey && event.code === 'Escape') {
      event.preventDefault();
      firstPageControl()?.focus();
      return;
    }
    if (event.code === 'Escape' && !help.hidden && help.contains(document.activeElement)) {
      event.preventDefault();
      showHelp(false);
      return;
    }
    if (isPageControl(event.target)) return;
    const result = pressKey(String(event.key), String(event.code), keyFlags(event));
    if (result & keptFromBrowser) event.preventDefault();
    // Tab that ends a pause goes to the page's buttons rather than to the program.
    if ((result & endedPause) && event.code === 'Tab') {
      event.preventDefault();
      firstPageControl()?.focus();
    }
  }, true);

  // ---- Touch controls ------------------------------------------------------------------
  // Each control names the key it types first; what it does follows.
  const touchKeys = [
    {name: 'Up', does: 'pitch rate up', code: 'ArrowUp', key: 'ArrowUp', label: '\u25b2', place: 'turn'},
    {name: 'Left', does: 'yaw rate left', code: 'ArrowLeft', key: 'ArrowLeft', label: '\u25c0', place: 'turn'},
    {name: 'Right', does: 'yaw rate right', code: 'ArrowRight', key: 'ArrowRight', label: '\u25b6', place: 'turn'},
    {name: 'Down', does: 'pitch rate down', code: 'ArrowDown', key: 'ArrowDown', label: '\u25bc', place: 'turn'},
    {name: 'F', does: 'faster', code: 'KeyF', key: 'f', place: 'speed'},
    {name: 'B', does: 'slower', code: 'KeyB', key: 'b', place: 'speed'},
    {name: 'S', does: 'stop the craft', code: 'KeyS', key: 's', place: 'speed'},
    {name: 'C', does: 'stop turning', code: 'KeyC', key: 'c', place: 'speed'},
    {name: 'Keypad 8', does: 'drift up', code: 'Numpad8', key: '8', label: '8', place: 'drift'},
    {name: 'Keypad -', does: 'drift forward', code: 'NumpadSubtract', key: '-', label: '\u2212', place: 'drift'},
    {name: 'Keypad 4', does: 'drift left', code: 'Numpad4', key: '4', label: '4', place: 'drift'},
    {name: 'Keypad 5', does: 'stop drifting', code: 'Numpad5', key: '5', label: '5', place: 'drift'},
    {name: 'Keypad 6', does: 'drift right', code: 'Numpad6', key: '6', label: '6', place: 'drift'},
    {name: 'Keypad +', does: 'drift backward', code: 'NumpadAdd', key: '+', label: '+', place: 'drift'},
    {name: 'Keypad 2', does: 'drift down', code: 'Numpad2', key: '2', label: '2', place: 'drift'},
    {name: 'V', does: 'level and stop', code: 'KeyV', key: 'v', place: 'view'},
    {name: 'A', does: 'follow the craft', code: 'KeyA', key: 'a', place: 'view'},
    {name: 'Q', does: 'quit', code: 'KeyQ', key: 'q', place: 'view'},
  ];
  const places = {turn: $('turn-pad'), speed: $('speed-keys'), drift: $('drift-pad'), view: $('view-keys')};
  const controlOf = new Map();
  for (const control of touchKeys) {
    const element = document.createElement('button');
    element.type = 'button';
    element.className = control.place === 'turn' ? 'pad-key' : 'touch-key';
    element.dataset.name = control.name;
    element.setAttribute('aria-label', `${control.name}: ${control.does}`);
    element.textContent = control.label || control.name;
    element.tabIndex = -1;
    places[control.place].appendChild(element);
    control.element = element;
    controlOf.set(element, control);
  }
  const byName = (name) => touchKeys.find((control) => control.name === name);

  // A PC key held down types at once, again after half a second, then about ten times a
  // second; so does a held control. Several are held at once, one per finger or two for
  // a diagonal.
  const repeatDelayMs = 500;
  const repeatPeriodMs = 100;
  const held = new Map();  // control -> {holders, timer}
  function typeControl(control) {
    if (pressKey(control.key, control.code, numLockFlag) & endedPause) release(control, true);
  }
  function hold(control, holder) {
    let entry = held.get(control);
    if (entry) {
      entry.holders.add(holder);
      return;
    }
    entry = {holders: new Set([holder]), timer: 0};
    held.set(control, entry);
    control.element.classList.add('held');
    typeControl(control);
    if (!held.has(control)) return;  // that press only ended a pause
    entry.timer = setTimeout(function again() {
      typeControl(control);
      if (held.get(control) === entry) entry.timer = setTimeout(again, repeatPeriodMs);
    }, repeatDelayMs);
  }
  function release(control, holder) {
    const entry = held.get(control);
    if (!entry) return;
    if (holder !== true) {
      entry.holders.delete(holder);
      if (entry.holders.size) return;
    }
    clearTimeout(entry.timer);
    held.delete(control);
    control.element.classList.remove('held');
  }
  const releaseAll = () => [...held.keys()].forEach((control) => release(control, true));

  // The turn pad: the direction from its centre, in eight sectors; a diagonal holds two.
  const turnPad = places.turn;
  function turnDirections(event) {
    const box = turnPad.getBoundingClientRect();
    const dx = event.clientX - (box.left + box.width / 2);
    const dy = event.clientY - (box.top + box.height / 2);
    if (Math.hypot(dx, dy) < box.width * 0.12) return [];
    const sector = Math.round(Math.atan2(-dy, dx) / (Math.PI / 4));  // 0 right, 2 up, -2 down, +-4 left
    const names = {0: ['Right'], 1: ['Up', 'Right'], 2: ['Up'], 3: ['Up', 'Left'], 4: ['Left'],
      '-4': ['Left'], '-3': ['Down', 'Left'], '-2': ['Down'], '-1': ['Down', 'Right']}[sector];
    return names.map(byName);
  }
  const turnHeld = new Map();  // pointerId -> controls
  function steer(event) {
    const now = turnDirections(event);
    const before = turnHeld.get(event.pointerId) || [];
    for (const control of before) if (!now.includes(control)) release(control, event.pointerId);
    for (const control of now) if (!before.includes(control)) hold(control, event.pointerId);
    turnHeld.set(event.pointerId, now);
  }
  function unsteer(event) {
    for (const control of turnHeld.get(event.pointerId) || []) release(control, event.pointerId);
    turnHeld.delete(event.pointerId);
  }
  turnPad.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    turnPad.setPointerCapture(event.pointerId);
    steer(event);
  });
  turnPad.addEventListener('pointermove', (event) => {
    if (turnHeld.has(event.pointerId)) steer(event);
  });
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) turnPad.addEventListener(type, unsteer);

  // The other controls: each held by the finger that pressed it.
  for (const control of touchKeys.filter((c) => c.place !== 'turn')) {
    const element = control.element;
    element.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      element.setPointerCapture(event.pointerId);
      hold(control, event.pointerId);
    });
    const letGo = (event) => release(control, event.pointerId);
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) element.addEventListener(type, letGo);
  }
  // A click that no pointer made (a screen reader's, or Enter on a focused control) is one press.
  touch.addEventListener('click', (event) => {
    const control = controlOf.get(event.target.closest('button'));
    if (control && event.detail === 0) typeControl(control);
  });
  touch.addEventListener('contextmenu', (event) => event.preventDefault());
  window.addEventListener('blur', releaseAll);

  // A tap on the screen: the start prompt's key, the end of a pause, or "Fly again".
  canvas.addEventListener('pointerup', (event) => {
    if (event.button !== 0) return;
    if (state === 'prompt' || state === 'paused') pressKey(' ', 'Space', numLockFlag);
    else if (state === 'ended') flyAgain();
  });
  canvas.addEventListener('pointerdown', () => focusScreen());

  const coarse = window.matchMedia('(pointer: coarse)');
  let touchShown = coarse.matches || navigator.maxTouchPoints > 0;
  try {
    const chosen = localStorage.getItem('skyloom-touch');
    if (chosen !== null) touchShown = chosen === 'shown';
  } catch {}
  function showTouch(shown) {
    touchShown = shown;
    touch.hidden = !shown;
    // The key hints are the help panel's where the controls take the room.
    $('hints').hidden = shown;
    buttons.touch.setAttribute('aria-pressed', String(shown));
    if (!shown) releaseAll();
    layout();
  }
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) releaseAll();
  });
  buttons.touch.addEventListener('click', () => {
    showTouch(!touchShown);
    try {
      localStorage.setItem('skyloom-touch', touchShown ? 'shown' : 'hidden');
    } catch {}
  });

  // ---- Layout --------------------------------------------------------------------------
  // The screen is the largest 4:3 box that leaves room for the touch controls beside it
  // (landscape) or below it (portrait), whichever gives the larger picture; its size is
  // whole device pixels, and the program draws the picture at that size.
  const minControlPx = 44;
  const largestControlPx = 60;
  const gap = 8;
  function fitScreen(width, height) {
    const ratio = window.devicePixelRatio || 1;
    let w = Math.floor(Math.max(0, Math.min(width, (height * 4) / 3)) * ratio);
    w -= w % 8;  // a height of whole, even pixels: a video needs them
    return {cssWidth: w / ratio, cssHeight: (w * 3) / 4 / ratio, deviceWidth: w, deviceHeight: (w * 3) / 4};
  }
  const clampControl = (px) => Math.max(minControlPx, Math.min(largestControlPx, Math.floor(px)));
  const setControlSize = (px) => touch.style.setProperty('--size', `${px}px`);
  const sideBySide = () => ({
    width: $('touch-left').offsetWidth + $('touch-right').offsetWidth,
    height: Math.max($('touch-left').offsetHeight, $('touch-right').offsetHeight),
  });
  // Beside the picture: a column of about four controls' height on either side.
  function besideLayout(width, height) {
    stage.className = 'landscape';
    setControlSize(clampControl(Math.min((height - 2 * gap) / 4.4, (width - (height * 4) / 3 - 6 * gap) / 9)));
    const sides = sideBySide();
    if (sides.height > height) return null;
    return fitScreen(width - sides.width - 4 * gap, height);
  }
  // Below the picture: the two groups side by side, or one above the other when narrow.
  function belowLayout(width, height) {
    stage.className = 'portrait';
    setControlSize(clampControl((width - 6 * gap) / 8.6));
    return fitScreen(width, height - touch.offsetHeight - 3 * gap);
  }
  function layout() {
    const width = stage.clientWidth;
    const height = stage.clientHeight;
    let fit;
    if (!touchShown) {
      stage.className = '';
      fit = fitScreen(width, height);
    } else {
      const beside = besideLayout(width, height);
      const below = belowLayout(width, height);
      if (beside && beside.deviceWidth >= below.deviceWidth) fit = besideLayout(width, height);
      else fit = below;
    }
    canvas.style.width = `${fit.cssWidth}px`;
    canvas.style.height = `${fit.cssHeight}px`;
    if (ready) Module._skyloom_canvas_size(fit.deviceWidth, fit.deviceHeight, nearest ? 1 : 0);
  }
  new ResizeObserver(() => layout()).observe(stage);
  window.addEventListener('resize', layout);
  // A move to a screen of another pixel density changes the device pixels, not the size.
  (function watchDensity() {
    matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', () => {
      layout();
      watchDensity();
    }, {once: true});
  })();
  document.addEventListener('fullscreenchange', layout);

  // ---- The page's buttons --------------------------------------------------------------
  function flyAgain() {
    buttons.flyAgain.hidden = true;
    clearMessages();
    traceParts.length = 0;
    traceChars = 0;
    focusScreen();
    if (ready) Module._skyloom_fly_again();
  }
  buttons.flyAgain.addEventListener('click', flyAgain);
  buttons.pause.addEventListener('click', () => {
    if (state === 'paused') pressKey(' ', 'Space', numLockFlag);
    else if (ready) Module._skyloom_pause();
    focusScreen();
  });
  buttons.fullScreen.addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
    focusScreen();
  });
  function showHelp(shown) {
    help.hidden = !shown;
    buttons.help.setAttribute('aria-expanded', String(shown));
    if (shown) $('help-close').focus();
    else buttons.help.focus();
  }
  buttons.help.addEventListener('click', () => showHelp(help.hidden));
  $('help-close').addEventListener('click', () => showHelp(false));

  // ---- Share flight --------------------------------------------------------------------
  // The link carries the flight's key script, as --record writes it; a link longer than
  // browsers and the programs that pass links on take is refused, never cut.
  const longestLink = 32000;
  const sharePanel = $('share-panel');
  const shareLink = $('share-link');
  function flightScript() {
    return ready ? Module.UTF8ToString(Module._skyloom_recorded_script()) : '';
  }
  function flightLink(script) {
    // Spaces and newlines are escaped; the script's other characters stay readable.
    const escaped = encodeURIComponent(script).replace(/%(40|3A|2F|2B|2C|3B|3D)/g, (m, hex) => String.fromCharCode(parseInt(hex, 16)));
    return location.href.replace(/#.*$/, '') + flightPrefix + escaped;
  }
  async function shareFlight(script) {
    if (!script.trim()) {
      say('skyloom: note: nothing to share yet: the flight begins with its first key', 'note');
      return;
    }
    const link = flightLink(script);
    if (link.length > longestLink) {
      sharePanel.hidden = true;
      say(`skyloom: this flight's link would be ${link.length} characters long, more than the ${longestLink} a link can safely carry; it is not shared (a shorter flight is)`);
      return;
    }
    shareLink.value = link;
    sharePanel.hidden = false;
    layout();
    shareLink.focus();
    shareLink.select();
    try {
      await navigator.clipboard.writeText(link);
      say('skyloom: note: the link is copied', 'note');
    } catch {}
  }
  buttons.share.addEventListener('click', () => shareFlight(flightScript()));
  // The tests share flights far longer than they could type.
  window.skyloomPage = {shareFlight};
  $('share-copy').addEventListener('click', async () => {
    shareLink.select();
    try {
      await navigator.clipboard.writeText(shareLink.value);
      say('skyloom: note: the link is copied', 'note');
    } catch {
      document.execCommand && document.execCommand('copy');
    }
  });

  // ---- Record --------------------------------------------------------------------------
  const recorder = makeRecorder();
  buttons.record.addEventListener('click', () => {
    if (recorder.recording) recorder.stop();
    else recorder.start();
    focusScreen();
  });

  function makeRecorder() {
    const self = {recording: false, frames: 0};
    let encoder = null;
    let media = null;
    let webm = null;
    let firstRetrace = -1;
    let lastRetrace = -1;
    let startedAt = '';
    const stamp = () => {
      const d = new Date();
      const two = (n) => String(n).padStart(2, '0');
      return `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`;
    };
    function download(blob) {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = `skyloom-${startedAt}.webm`;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    }
    function showRecording(on) {
      self.recording = on;
      buttons.record.setAttribute('aria-pressed', String(on));
      buttons.record.textContent = on ? 'Record: stop and save' : 'Record';
      if (ready) Module._skyloom_watch_retraces(on ? 1 : 0);
    }
    self.start = () => {
      if (self.recording || !ready) return;
      startedAt = stamp();
      self.frames = 0;
      lastRetrace = -1;
      firstRetrace = -1;
      if (window.VideoEncoder && window.VideoFrame) {
        // Every retrace becomes one frame at its own time: the video has the flight's frames.
        const width = canvas.width - (canvas.width % 2);
        const height = canvas.height - (canvas.height % 2);
        webm = makeWebmWriter(width, height, refreshHz);
        encoder = new VideoEncoder({
          output: (chunk) => webm.add(chunk),
          error: (error) => say(`skyloom: the recording failed: ${error.message}`),
        });
        encoder.configure({codec: 'vp09.00.10.08', width, height, bitrate: 6e6, latencyMode: 'realtime'});
        self.width = width;
        self.height = height;
      } else if (window.MediaRecorder && canvas.captureStream) {
        const chunks = [];
        media = new MediaRecorder(canvas.captureStream(), {mimeType: 'video/webm'});
        media.ondataavailable = (event) => chunks.push(event.data);
        media.onstop = () => download(new Blob(chunks, {type: 'video/webm'}));
        media.start(1000);
      } else {
        say('skyloom: this browser cannot record video');
        return;
      }
      showRecording(true);
    };
    self.retrace = (retrace) => {
      if (!encoder) return;
      if (firstRetrace < 0) firstRetrace = retrace;
      lastRetrace = retrace;
      const frame = new VideoFrame(canvas, {timestamp: Math.round(((retrace - firstRetrace) * 1e6) / refreshHz),
        visibleRect: {x: 0, y: 0, width: self.width, height: self.height}});
      encoder.encode(frame, {keyFrame: self.frames % 140 === 0});
      frame.close();
      self.frames += 1;
    };
    // At the end of the flight the farewell is on the canvas, shown a retrace after the last.
    self.stop = async ({lastPicture = false} = {}) => {
      if (!self.recording) return;
      if (lastPicture && lastRetrace >= 0) self.retrace(lastRetrace + 1);
      showRecording(false);
      if (media) {
        media.stop();
        media = null;
        return;
      }
      const finishing = encoder;
      encoder = null;
      try {
        await finishing.flush();
        finishing.close();
        download(webm.finish());
      } catch (error) {
        say(`skyloom: the recording failed: ${error.message}`);
      }
    };
    return self;
  }

  // A WebM file: clusters of VP9 frames, each opened by a keyframe, gathered as they
  // come; the header, which holds the length, goes before them at the end.
  function makeWebmWriter(width, height, frameRate) {
    const clusters = [];
    function size(n, length) {
      const bytes = new Uint8Array(length);
      for (let i = length - 1; i >= 0; i--, n = Math.floor(n / 256)) bytes[i] = n & 255;
      bytes[0] |= 1 << (8 - length);
      return bytes;
    }
    const sizeOf = (n) => size(n, n < 127 ? 1 : n < 16383 ? 2 : n < 2097151 ? 3 : n < 268435455 ? 4 : 8);
    const concat = (list) => {
      const out = new Uint8Array(list.reduce((n, part) => n + part.length, 0));
      let at = 0;
      for (const part of list) {
        out.set(part, at);
        at += part.length;
      }
      return out;
    };
    const element = (id, ...body) => {
      const data = concat(body);
      return concat([Uint8Array.from(id), sizeOf(data.length), data]);
    };
    const uint = (n) => {
      const bytes = [];
      do {
        bytes.unshift(n & 255);
        n = Math.floor(n / 256);
      } while (n > 0);
      return Uint8Array.from(bytes);
    };
    const float = (x) => {
      const bytes = new Uint8Array(8);
      new DataView(bytes.buffer).setFloat64(0, x);
      return bytes;
    };
    const text = (s) => new TextEncoder().encode(s);
    let blocks = [];
    let clusterMs = 0;
    let lastMs = 0;
    const closeCluster = () => {
      if (!blocks.length) return;
      clusters.push(element([0x1f, 0x43, 0xb6, 0x75], element([0xe7], uint(clusterMs)), ...blocks));
      blocks = [];
    };
    return {
      add(chunk) {
        const ms = Math.round(chunk.timestamp / 1000);
        if (!blocks.length || chunk.type === 'key' || ms - clusterMs > 30000) {
          closeCluster();
          clusterMs = ms;
        }
        const data = new Uint8Array(chunk.byteLength);
        chunk.copyTo(data);
        const relative = ms - clusterMs;
        const header = Uint8Array.from([0x81, (relative >> 8) & 255, relative & 255, chunk.type === 'key' ? 0x80 : 0]);
        blocks.push(element([0xa3], header, data));
        lastMs = ms;
      },
      finish() {
        closeCluster();
        const frameMs = 1000 / frameRate;
        const head = element([0x1a, 0x45, 0xdf, 0xa3],
            element([0x42, 0x86], uint(1)), element([0x42, 0xf7], uint(1)), element([0x42, 0xf2], uint(4)),
            element([0x42, 0xf3], uint(8)), element([0x42, 0x82], text('webm')), element([0x42, 0x87], uint(4)),
            element([0x42, 0x85], uint(2)));
        const info = element([0x15, 0x49, 0xa9, 0x66], element([0x2a, 0xd7, 0xb1], uint(1000000)),
            element([0x44, 0x89], float(lastMs + frameMs)),
            element([0x4d, 0x80], text('Skyloom')), element([0x57, 0x41], text('Skyloom')));
        const tracks = element([0x16, 0x54, 0xae, 0x6b], element([0xae],
            element([0xd7], uint(1)), element([0x73, 0xc5], uint(1)), element([0x83], uint(1)),
            element([0x9c], uint(0)), element([0x23, 0xe3, 0x83], uint(Math.round(frameMs * 1e6))),
            element([0x86], text('V_VP9')),
            element([0xe0], element([0xb0], uint(width)), element([0xba], uint(height)))));
        const length = info.length + tracks.length + clusters.reduce((n, c) => n + c.length, 0);
        const segment = concat([Uint8Array.from([0x18, 0x53, 0x80, 0x67]), size(length, 8)]);
        return new Blob([head, segment, info, tracks, ...clusters], {type: 'video/webm'});
      },
    };
  }

  // ---- Gamepads ------------------------------------------------------------------------
  // The first pad with the standard mapping (or else the first pad), read at every animation
  // frame and handed to the program's gamepad rules, which the window's pads follow too.
  let gamepadSeen = false;
  function pollGamepads() {
    requestAnimationFrame(pollGamepads);
    if (!ready || !navigator.getGamepads) return;
    const pads = [...navigator.getGamepads()].filter((p) => p && p.connected);
    const pad = pads.find((p) => p.mapping === 'standard') || pads[0];
    if (!pad) {
      if (gamepadSeen) Module._skyloom_gamepad(0, 0, 0, 0, 0, 0, 0, 0);
      gamepadSeen = false;
      return;
    }
    gamepadSeen = true;
    let pressed = 0;
    pad.buttons.forEach((button, i) => {
      if (i < 31 && button.pressed) pressed |= 1 << i;
    });
    const thousandths = (x) => Math.round(Math.max(-1, Math.min(1, x || 0)) * 1000);
    const trigger = (i) => thousandths(pad.buttons[i] ? pad.buttons[i].value : 0);
    Module._skyloom_gamepad(1, pressed, thousandths(pad.axes[0]), thousandths(pad.axes[1]),
        thousandths(pad.axes[2]), thousandths(pad.axes[3]), trigger(6), trigger(7));
  }
  requestAnimationFrame(pollGamepads);

  // ---- Installed and offline -----------------------------------------------------------
  // From a server the page installs and keeps itself for offline use; opened from disk it
  // needs neither (and a file:// page can have neither).
  if (location.protocol === 'http:' || location.protocol === 'https:') {
    const manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = 'manifest.webmanifest';
    document.head.appendChild(manifest);
    if ('serviceWorker' in navigator && window.isSecureContext) {
      navigator.serviceWorker.register('sw.js').catch((error) => console.warn('no offline copy:', error));
    }
  }

  // ---- Starting -------------------------------------------------------------------------
  // The WebAssembly comes gzipped in a script, which works from disk too: the build with
  // 128-bit vectors where the browser has them. Once it is unpacked, emscripten's loader
  // starts the program with it.
  const vectors = (() => {
    try {
      // A function that returns a v128 constant: valid only where vectors are.
      return WebAssembly.validate(Uint8Array.of(0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123,
          3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11));
    } catch {
      return false;
    }
  })();
  const loadScript = (src) => new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`${src} did not load`));
    document.body.appendChild(script);
  });
  async function startProgram() {
    await loadScript(vectors ? 'skyloom-wasm-simd.js' : 'skyloom-wasm.js');
    if (!window.DecompressionStream) throw new Error('this browser cannot unpack the program (no DecompressionStream)');
    const packed = Uint8Array.from(atob(window.skyloomWasm), (c) => c.charCodeAt(0));
    delete window.skyloomWasm;
    const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'));
    Module.wasmBinary = await new Response(stream).arrayBuffer();
    await loadScript('skyloom.js');
  }
  startProgram().catch((error) => say(`skyloom: ${error.message}`));

  showTouch(touchShown);
  if (scripted) buttons.record.hidden = buttons.share.hidden = buttons.pause.hidden = true;
  window.addEventListener('load', focusScreen);
  focusScreen();
})();
