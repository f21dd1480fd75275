// The page around the program: its keyboard, touch controls, gamepads, layout,
// the picture on the GPU, the Record and Share buttons, the player of shared
// flights, and the service worker. Every key, tap and gamepad button reaches
// the program as a PC key press through the program's own keyboard rules
// (skyloom_key, skyloom_gamepad); the page never types into the keyboard
// queue itself. The program runs in the worker that draws where the browser
// lets a worker draw into the page's canvas, else on the page; either way
// the page and the program speak only in messages (programSide), and the
// page's own thread has next to nothing to do in flight.
'use strict';
(() => {
  // The build this page belongs to; its scripts say theirs.
  const build = 'BUILD_DIGEST';
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const stage = $('stage');
  const bar = $('bar');
  const menu = $('menu');
  const touch = $('touch');
  const message = $('message');
  const help = $('help');
  const player = $('player');
  const buttons = {
    flyAgain: $('fly-again'), menu: $('menu-toggle'), pause: $('pause'), record: $('record'), share: $('share'),
    touch: $('touch-toggle'), over: $('over-toggle'), fullScreen: $('full-screen'), help: $('help-toggle'),
  };
  const focusScreen = () => canvas.focus({preventScroll: true});

  // ---- What the program is doing -------------------------------------------------------
  // body[data-state]: loading, prompt, flying, paused, ended, failed, traced, bad-link.
  let state = 'loading';
  let ready = false;
  let laidOutOnce = false;  // the layout runs once the page's parts below are all there
  let pausedFrom = null;
  const setState = (next) => {
    state = next;
    document.body.dataset.state = next;
    buttons.pause.setAttribute('aria-pressed', String(next === 'paused'));
    buttons.pause.textContent = next === 'paused' ? 'Pause: any key goes on' : 'Pause';
    buttons.flyAgain.hidden = next !== 'ended';
    if (laidOutOnce) layout();
  };
  setState('loading');

  // Said aloud by screen readers: what the program is doing, in a word or two.
  const announcer = $('announce');
  const announce = (text) => {
    announcer.textContent = text;
  };
  // The text screens (the title with its help, the farewell) as text.
  const screenText = $('screen-text');
  function showScreenText(text) {
    screenText.textContent = text || '';
  }

  // ---- Messages --------------------------------------------------------------------------
  // The page speaks in plain words; the console keeps the program's own lines.
  const messageText = $('message-text');
  const messages = [];
  let messageActions = [];
  // A line of the program's as a sentence: its own words, without its name, ended; in
  // the middle of a sentence of the page's, not capitalised.
  function plain(line, {within = false} = {}) {
    let text = String(line).replace(/^skyloom: /, '').replace(/^note: /, '');
    if (!within) text = text.charAt(0).toUpperCase() + text.slice(1);
    return /[.!?:)]$/.test(text) ? text : `${text}.`;
  }
  // Shows a message (an error unless it is a note) under the buttons, with buttons of its
  // own when it offers something to do: [{label, run}].
  function say(text, kind = 'error', actions = []) {
    if (!text || messages[messages.length - 1] === text) return;
    messages.push(text);
    if (messages.length > 4) messages.shift();
    messageText.textContent = messages.join('\n');
    message.className = kind === 'note' ? 'note' : '';
    for (const old of messageActions) old.remove();
    messageActions = actions.map(({label, run}) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.addEventListener('click', run);
      message.appendChild(button);
      return button;
    });
    message.hidden = false;
  }
  function clearMessages() {
    messages.length = 0;
    for (const old of messageActions) old.remove();
    messageActions = [];
    message.hidden = true;
    messageText.textContent = '';
  }

  // ---- The page's query and the shared flight ------------------------------------------
  // ?keys=SCRIPT&frames=N&refresh=HZ: a scripted run on the headless host's clock;
  // ?frames=N alone: the flight stops after frame N; ?trace=1: a flight keeps its trace;
  // ?scaling=nearest: whole emulated pixels, no blending; ?renderer=2d: the picture drawn
  // without the GPU; ?video-size=WxH: the size of recordings; #flight=SCRIPT: a shared flight.
  const query = new URLSearchParams(location.search);
  const scripted = query.has('keys');
  const args = scripted ? ['--headless'] : [];
  let refused = '';
  for (const name of ['keys', 'frames', 'refresh']) {
    if (!query.has(name)) continue;
    // The command line cannot carry a NUL, and no key script holds one.
    if (query.get(name).includes('\0')) refused = `?${name} holds a NUL byte, which nothing the program reads can hold`;
    args.push('--' + name, query.get(name));
  }
  if (query.has('trace') && !scripted) args.push('--page-trace');
  const nearest = query.get('scaling') === 'nearest';
  if (query.has('scaling') && !nearest && query.get('scaling') !== 'sharp') {
    say(`?scaling takes sharp or nearest, not '${query.get('scaling')}': the picture is sharp.`);
  }
  const rendererAsked = query.get('renderer');
  if (rendererAsked !== null && rendererAsked !== 'webgl' && rendererAsked !== '2d') {
    say(`?renderer takes webgl or 2d, not '${rendererAsked}': the picture is drawn the best way the browser has.`);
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
      say(`The page keeps the trace of the first ${frames} frames only; the flight goes on.`, 'note');
      traceChars = traceKeptChars;
    } else {
      traceChars += text.length;
    }
    traceParts.push(text);
  }

  // What the program last reported: its frame and the pictures drawn so far (at `at`, on
  // the clock of performance.timeOrigin), and a scripted run's text screen and status at
  // its end. The program reports at most every quarter of a second in flight, and whenever
  // it says something.
  const reported = {frame: 0, pictures: 0, at: 0, run: null};
  // The program, wherever it runs: send(message) hands it a message (programSide says which).
  let program = null;
  // Whether the program's keyboard rules keep a key from the browser: the same WebAssembly,
  // run on the page for that alone, so that keydown decides at once.
  let keptByRules = () => 0;
  let pageAsked = 0;
  const pageAnswers = new Map();
  // A question for the program (or the worker that draws): its answer, when it comes.
  const askProgram = (message) => new Promise((resolve) => {
    pageAsked += 1;
    pageAnswers.set(pageAsked, resolve);
    program.send({...message, ask: pageAsked});
  });
  // The program's messages, in the order it said them.
  function fromProgram(messages) {
    for (const message of messages) heard(message);
  }
  function heard(m) {
    if (m.report) {
      Object.assign(reported, m.report);
      replay.show();
    } else if (m.event !== undefined) {
      hostEvent(m.event, m.detail, m);
    } else if (m.trace !== undefined) {
      keepTrace(m.trace);
    } else if (m.print !== undefined) {
      console.log(m.print);
    } else if (m.printErr !== undefined) {
      // Whatever the program says on stderr is said on the page too, in plain words.
      console.error(m.printErr);
      if (/^skyloom: /.test(m.printErr)) say(plain(m.printErr), /^skyloom: note: /.test(m.printErr) ? 'note' : 'error');
    } else if (m.abort !== undefined) {
      say(`The program stopped: ${m.abort}.`);
      setState('failed');
    } else if (m.failure !== undefined) {
      say(plain(m.failure || 'the program failed'));
    } else if (m.ready) {
      ready = true;
      layout();
      useCanvasSize(deviceSize.width, deviceSize.height);
    } else if (m.videoSizeError !== undefined) {
      say(`?video-size=${query.get('video-size')}: ${plain(m.videoSizeError)} Recordings are 1280 x 960.`);
    } else if (m.replayAnswer !== undefined) {
      replayAnswered(m.replayAnswer, m.atStart);
    } else if (m.keyAnswer !== undefined) {
      keyAnswered(m.keyAnswer, m.key);
    } else if (m.videoFrame) {
      recorder.frame(...m.videoFrame);
    } else if (m.videoEnd !== undefined) {
      recorder.end(m.videoEnd);
    } else if (m.recordStarted !== undefined) {
      recorder.started(m.recordStarted);
    } else if (m.answer !== undefined) {
      pageAnswers.get(m.answer)?.(m.value);
      pageAnswers.delete(m.answer);
    }
  }

  window.addEventListener('error', (event) => say(plain(event.message || 'the page failed')));
  window.addEventListener('unhandledrejection', (event) => say(plain(String(event.reason))));

  function hostEvent(event, detail, told) {
    switch (event) {
      case 'prompt':
        setState('prompt');
        showScreenText(told.screenText);
        announce('Press any key to begin');
        if (!isPageControl(document.activeElement) || document.activeElement === buttons.flyAgain) focusScreen();
        break;
      case 'flying':
        setState('flying');
        screenText.textContent = '';  // the flight is graphics from its first frame
        announce('Flying');
        if (!isPageControl(document.activeElement)) focusScreen();
        watchRefresh();
        break;
      case 'paused':
        pausedFrom = state;
        setState('paused');
        announce('Paused');
        break;
      case 'resumed':
        setState(pausedFrom || 'flying');
        announce(state === 'flying' ? 'Flying' : 'Press any key to begin');
        break;
      case 'replay':
        replay.begin(Number(detail));
        break;
      case 'replayed':
        replay.finish();
        say('The shared flight has been replayed: it is yours from here.', 'note');
        break;
      case 'taken':
        replay.finish();
        say(`The flight is yours from frame ${detail}.`, 'note');
        break;
      case 'ended':
        replay.finish();
        setState('ended');
        showScreenText(told.screenText);
        announce('The flight has ended');
        releaseAll();
        if (!isPageControl(document.activeElement) || buttons.flyAgain.offsetParent === null ||
            document.activeElement.offsetParent === null) {
          buttons.flyAgain.focus();
        }
        break;
      case 'failed':
        say(plain(detail));
        setState('failed');
        break;
      case 'note':
        say(plain(detail), 'note');
        break;
      case 'traced':
        reported.run = told.run;
        setState('traced');
        showScreenText(told.screenText);
        break;
    }
  }

  // ---- Keys ----------------------------------------------------------------------------
  const keptFromBrowser = 1;
  const endedPause = 2;
  const heldForReplay = 4;
  const numLockFlag = 32;
  // What happened to a key: typed once (a tap on the screen, a control pressed with no
  // pointer), down, up, or the browser's own repeat of a held key, which the program
  // ignores: it repeats a held key itself, as the PC's keyboard did.
  const keyTyped = 0;
  const keyDown = 1;
  const keyUp = 2;
  const browserRepeat = 3;
  // control: the touch control's number, or -1 for the keyboard, whose keys are held by
  // their KeyboardEvent.code. Answers keptFromBrowser at once, by the program's keyboard
  // rules, while a flight is under way (its prompt included); what else the key did comes
  // in the program's answer.
  function pressKey(key, code, flags, change = keyTyped, control = -1) {
    if (!ready) return 0;
    program.send({key: [key, code, flags, change, control]});
    if (change === keyUp || !['prompt', 'flying', 'paused'].includes(state)) return 0;
    return keptByRules(key, code, flags);
  }
  // The program's answer to a key, when the key did more than go in: it ended a pause (a
  // touch control that did is not held; Tab goes on to the page's buttons), or the shared
  // flight's replay has the keys.
  function keyAnswered(result, [, code, , change, control]) {
    if (result & heldForReplay) replay.keysHeld();
    if (!(result & endedPause)) return;
    if (control >= 0 && change === keyDown) release(touchKeys[control], true);
    else if (control < 0 && code === 'Tab') firstPageControl()?.focus();
  }
  // Nothing the page held repeats any more: its touch controls let go, and the keyboard's
  // keys, whose keyup may now go elsewhere.
  function releaseEverything() {
    releaseAll();
    if (ready) program.send({call: 'release_keys'});
  }

  function keyFlags(event) {
    const has = (name) => (event.getModifierState ? event.getModifierState(name) : false);
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
        (event.metaKey ? 8 : 0) | (has('AltGraph') ? 16 : 0) |
        (!event.getModifierState || has('NumLock') ? numLockFlag : 0);
  }

  // The page's own controls: while one has the focus, its keys are the page's.
  function isPageControl(element) {
    return !!element && element !== canvas && element !== document.body &&
        (bar.contains(element) || help.contains(element) || touch.contains(element) || player.contains(element));
  }
  const firstPageControl = () => [...bar.querySelectorAll('button, input')].find((b) => b.offsetParent);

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
    if (event.code === 'Escape' && menu.classList.contains('open') && bar.contains(document.activeElement)) {
      event.preventDefault();
      openMenu(false);
      return;
    }
    if (isPageControl(event.target)) return;
    const result = pressKey(String(event.key), String(event.code), keyFlags(event), event.repeat ? browserRepeat : keyDown);
    if (result & keptFromBrowser) event.preventDefault();
    // Tab that ends a pause goes to the page's buttons rather than to the program (once
    // the program says that it ended the pause).
    if (state === 'paused' && event.code === 'Tab') event.preventDefault();
  }, true);
  // A key goes up wherever the focus is now: one that went down for the page's own
  // controls was never held.
  document.addEventListener('keyup', (event) => {
    pressKey(String(event.key), String(event.code), keyFlags(event), keyUp);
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
    {name: 'Keypad -', does: 'drift forward', code: 'NumpadSubtract', key: '-', label: '\u2212', place: 'drift'},
    {name: 'Keypad 8', does: 'drift up', code: 'Numpad8', key: '8', label: '8', place: 'drift'},
    {name: 'Keypad +', does: 'drift backward', code: 'NumpadAdd', key: '+', label: '+', place: 'drift'},
    {name: 'Keypad 4', does: 'drift left', code: 'Numpad4', key: '4', label: '4', place: 'drift'},
    {name: 'Keypad 5', does: 'stop drifting', code: 'Numpad5', key: '5', label: '5', place: 'drift'},
    {name: 'Keypad 6', does: 'drift right', code: 'Numpad6', key: '6', label: '6', place: 'drift'},
    {name: 'Keypad 2', does: 'drift down', code: 'Numpad2', key: '2', label: '2', place: 'drift'},
    {name: 'V', does: 'level and stop', code: 'KeyV', key: 'v', place: 'view'},
    {name: 'A', does: 'follow the craft', code: 'KeyA', key: 'a', place: 'view'},
    {name: 'Q', does: 'quit (tap twice)', code: 'KeyQ', key: 'q', place: 'view'},
  ];
  const places = {turn: $('turn-pad'), speed: $('speed-keys'), drift: $('drift-pad'), view: $('view-keys')};
  const controlOf = new Map();
  touchKeys.forEach((control, index) => {
    control.index = index;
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
  });
  const byName = (name) => touchKeys.find((control) => control.name === name);

  // Q on a touch screen is a slip away from A: in flight it quits on a second tap within
  // two seconds of the first (the keyboard's Q quits at once, as on the PC).
  const quitControl = byName('Q');
  const confirmQuitMs = 2000;
  let quitArmed = 0;
  function disarmQuit() {
    clearTimeout(quitArmed);
    quitArmed = 0;
    quitControl.element.classList.remove('armed');
    quitControl.element.textContent = 'Q';
    quitControl.element.setAttribute('aria-label', `Q: ${quitControl.does}`);
  }
  // Whether this press of Q waits for its second tap.
  function quitWaits() {
    if (state !== 'flying') return false;
    if (quitArmed) {
      disarmQuit();
      return false;
    }
    quitArmed = setTimeout(disarmQuit, confirmQuitMs);
    quitControl.element.classList.add('armed');
    quitControl.element.textContent = 'Quit?';
    quitControl.element.setAttribute('aria-label', 'Q: tap again to quit');
    return true;
  }

  // A control held is a PC key held: it goes down with the first finger on it and up with
  // the last, and the program repeats it as the PC's keyboard repeated a held key. Several
  // are held at once, one per finger or two for a diagonal.
  const held = new Map();  // control -> the fingers holding it
  function hold(control, holder) {
    const holders = held.get(control);
    if (holders) {
      holders.add(holder);
      return;
    }
    if (control === quitControl && quitWaits()) return;
    held.set(control, new Set([holder]));
    control.element.classList.add('held');
    pressKey(control.key, control.code, numLockFlag, keyDown, control.index);
  }
  function release(control, holder) {
    const holders = held.get(control);
    if (!holders) return;
    if (holder !== true) {
      holders.delete(holder);
      if (holders.size) return;
    }
    held.delete(control);
    control.element.classList.remove('held');
    pressKey(control.key, control.code, numLockFlag, keyUp, control.index);
  }
  const releaseAll = () => [...held.keys()].forEach((control) => release(control, true));

  // A touch is held by the element it began on until it lifts; the controls let it go, so
  // that a finger that slides off a control releases it.
  const letPointerGo = (element, event) => {
    if (element.hasPointerCapture?.(event.pointerId)) element.releasePointerCapture(event.pointerId);
  };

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
    letPointerGo(event.target, event);
    steer(event);
  });
  turnPad.addEventListener('pointermove', (event) => {
    if (turnHeld.has(event.pointerId)) steer(event);
  });
  for (const type of ['pointerup', 'pointercancel', 'pointerleave']) turnPad.addEventListener(type, unsteer);

  // The other controls: each held by the finger that pressed it, while it stays on it.
  for (const control of touchKeys.filter((c) => c.place !== 'turn')) {
    const element = control.element;
    element.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      letPointerGo(element, event);
      hold(control, event.pointerId);
    });
    const letGo = (event) => release(control, event.pointerId);
    for (const type of ['pointerup', 'pointercancel', 'pointerleave']) element.addEventListener(type, letGo);
  }
  // A click that no pointer made (a screen reader's, or Enter on a focused control) is one press.
  touch.addEventListener('click', (event) => {
    const control = controlOf.get(event.target.closest('button'));
    if (!control || event.detail !== 0) return;
    if (control === quitControl && quitWaits()) return;
    pressKey(control.key, control.code, numLockFlag);
  });
  touch.addEventListener('contextmenu', (event) => event.preventDefault());
  window.addEventListener('blur', releaseEverything);

  // A tap on the screen: the start prompt's key, the end of a pause, or "Fly again".
  canvas.addEventListener('pointerup', (event) => {
    if (event.button !== 0) return;
    if (state === 'prompt' || state === 'paused') pressKey(' ', 'Space', numLockFlag);
    else if (state === 'ended') flyAgain();
  });
  canvas.addEventListener('pointerdown', () => focusScreen());

  const coarse = window.matchMedia('(pointer: coarse)');
  const stored = (name) => {
    try {
      return localStorage.getItem(name);
    } catch {
      return null;
    }
  };
  const store = (name, value) => {
    try {
      localStorage.setItem(name, value);
    } catch {}
  };
  let touchShown = coarse.matches || navigator.maxTouchPoints > 0;
  if (stored('skyloom-touch') !== null) touchShown = stored('skyloom-touch') === 'shown';
  // Over the picture or beside it, as chosen; unchosen (null), over it only where beside
  // it would leave the picture less than 70% of a landscape screen's height.
  let touchOver = stored('skyloom-touch-over') === null ? null : stored('skyloom-touch-over') === 'over';
  let overNow = false;
  function showTouch(shown) {
    touchShown = shown;
    buttons.touch.setAttribute('aria-pressed', String(shown));
    buttons.over.hidden = !shown;
    if (!shown) releaseAll();
    layout();
  }
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) releaseEverything();
  });
  buttons.touch.addEventListener('click', () => {
    showTouch(!touchShown);
    store('skyloom-touch', touchShown ? 'shown' : 'hidden');
    closePanels();
  });
  buttons.over.addEventListener('click', () => {
    touchOver = !overNow;
    store('skyloom-touch-over', touchOver ? 'over' : 'beside');
    layout();
    closePanels();
  });

  // ---- Layout --------------------------------------------------------------------------
  // The picture first: it takes all the room the touch controls leave, in whichever of
  // these gives it the most:
  //   sides   a column of controls on either side (phones in landscape)
  //   side    one column with all of them (tablets in landscape)
  //   below   the two groups under the picture (portrait)
  //   over    the picture as large as the stage, the controls see-through over its edges
  // Small screens fold the page's buttons into one menu, at the top right in landscape.
  // The picture's box is whole device pixels at a whole device pixel; the canvas then
  // holds what ResizeObserver says it covers, so that the browser never resamples it.
  const minControlPx = 44;
  const largestControlPx = 60;
  const margin = 8;
  const groupGap = 6;
  function groupSizes(layoutName, s) {
    const pad = 3 * s + 4;
    const speed = layoutName === 'below' ? {width: 4 * s + 6, height: s} : {width: 2 * s + 2, height: 2 * s + 2};
    const view = {width: 3 * s + 4, height: s};
    return {
      left: {width: Math.max(pad, speed.width), height: pad + groupGap + speed.height},
      right: {width: Math.max(pad, view.width), height: pad + groupGap + view.height},
    };
  }
  // A box is shown as its device pixels, unresampled, only where its size and place are
  // whole device pixels and whole CSS pixels alike (Chromium resamples a canvas 595.5 CSS
  // pixels tall even at two device pixels to one): the smallest such run of device pixels,
  // 21 at 2.625 (8 CSS pixels), 5 at 1.25, 2 at 2, 1 at 1.
  function pixelStep(ratio) {
    for (let step = 1; step <= 64; ++step) {
      const css = step / ratio;
      if (Math.abs(css - Math.round(css)) < 1e-6) return step;
    }
    return 1;
  }
  // The canvas for the largest 4:3 picture within width x height: as near that shape as
  // whole steps of device pixels allow, the picture the largest 4:3 rectangle in it.
  function fitPicture(width, height, ratio) {
    const step = pixelStep(ratio);
    const roomWidth = Math.floor(Math.max(0, width) * ratio + 1e-6);
    const roomHeight = Math.floor(Math.max(0, height) * ratio + 1e-6);
    const wanted = Math.min(roomWidth, Math.floor((roomHeight * 4) / 3));
    const boxWidth = Math.min(Math.floor(roomWidth / step), Math.ceil(wanted / step)) * step;
    const boxHeight = Math.min(Math.floor(roomHeight / step), Math.ceil((wanted * 3) / 4 / step)) * step;
    const shown = boxWidth * 3 >= boxHeight * 4 ? Math.floor((boxHeight * 4) / 3) : boxWidth;
    return {width: boxWidth / ratio, height: boxHeight / ratio, deviceWidth: shown, step};
  }
  function candidate(name, W, H, s, ratio, barBox) {
    const groups = groupSizes(name, s);
    const {left, right} = groups;
    let picture;
    let place;
    // The bar's room at the top right, in landscape on small screens.
    const barRoom = barBox ? barBox.height + margin : 0;
    if (name === 'sides') {
      if (left.height > H - 2 * margin || right.height + barRoom > H - margin) return null;
      picture = fitPicture(W - left.width - right.width - 4 * margin, H, ratio);
      const middle = margin * 2 + left.width;
      const x = middle + (W - middle - right.width - 2 * margin - picture.width) / 2;
      picture.x = x;
      picture.y = (H - picture.height) / 2;
      place = {
        left: {x: margin, y: (H - left.height) / 2},
        right: {x: W - margin - right.width, y: barRoom + (H - barRoom - right.height) / 2},
      };
    } else if (name === 'side') {
      const width = Math.max(left.width, right.width);
      const height = left.height + margin + right.height;
      if (height > H - 2 * margin) return null;
      picture = fitPicture(W - width - 3 * margin - (barBox ? barBox.width + margin : 0), H, ratio);
      picture.x = 2 * margin + width + (W - 3 * margin - width - picture.width) / 2;
      picture.y = (H - picture.height) / 2;
      const top = (H - height) / 2;
      place = {
        left: {x: margin + (width - left.width) / 2, y: top},
        right: {x: margin + (width - right.width) / 2, y: top + left.height + margin},
      };
    } else if (name === 'below') {
      const width = left.width + right.width + 3 * margin;
      const height = Math.max(left.height, right.height);
      if (width > W) return null;
      picture = fitPicture(W - 2 * margin, H - height - 3 * margin, ratio);
      const top = (H - picture.height - height - margin) / 2;
      picture.x = (W - picture.width) / 2;
      picture.y = top;
      const y = top + picture.height + margin;
      const x = (W - left.width - right.width - margin) / 2;
      place = {left: {x, y}, right: {x: x + left.width + margin, y}};
    } else {
      const roomBeside = barBox ? 2 * (barBox.width + 2 * margin) : 0;
      picture = fitPicture(Math.max(W - roomBeside, 0), H, ratio);
      if (barBox && picture.height > H - barRoom - margin) {
        const below = fitPicture(W, H - barRoom - margin, ratio);
        if (below.width > picture.width) {
          picture = below;
          picture.y = barRoom + margin;
        }
      }
      picture.x = (W - picture.width) / 2;
      if (picture.y === undefined) picture.y = (H - picture.height) / 2;
      if (name === 'over') {
        // At the stage's edges, low down: over as little of the picture as they can be.
        const bottom = Math.min(H, picture.y + picture.height) - margin;
        place = {
          left: {x: margin, y: Math.max(margin, bottom - left.height)},
          right: {x: W - margin - right.width, y: Math.max(barRoom + margin, bottom - right.height)},
        };
      }
    }
    return {name, s, picture, groups, place};
  }
  function bestOf(names, W, H, ratio, barBox) {
    let best = null;
    for (const name of names) {
      for (let s = largestControlPx; s >= minControlPx; s -= 2) {
        const found = candidate(name, W, H, s, ratio, barBox);
        if (found && (!best || found.picture.deviceWidth > best.picture.deviceWidth)) best = found;
      }
    }
    return best;
  }
  function chooseLayout(W, H, ratio, barBox) {
    overNow = false;
    if (!touchShown || state === 'ended') return candidate('none', W, H, minControlPx, ratio, barBox);
    const beside = touchOver === true ? null : bestOf(['sides', 'side', 'below'], W, H, ratio, barBox);
    const small = !beside || (innerWidth > innerHeight && beside.picture.height < innerHeight * 0.7);
    overNow = touchOver === true || (touchOver === null && small) || !beside;
    return overNow ? candidate('over', W, H, minControlPx, ratio, barBox) : beside;
  }
  // CSS pixels at a whole step of device pixels of the page, for a box inside the stage.
  function snapped(value, origin, ratio, step) {
    return (Math.round(((origin + value) * ratio) / step) * step) / ratio - origin;
  }
  let laidOut = '';
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const compact = innerWidth < 600 || innerHeight < 540;
    document.body.classList.toggle('compact', compact);
    document.body.classList.toggle('landscape', compact && innerWidth > innerHeight);
    $('hints').hidden = touchShown;
    const W = stage.clientWidth;
    const H = stage.clientHeight;
    const barBox = compact && innerWidth > innerHeight ? bar.getBoundingClientRect() : null;
    const chosen = chooseLayout(W, H, ratio, barBox && barBox.width > 0 ? barBox : null);
    const shown = touchShown && state !== 'ended' && chosen.name !== 'none';
    buttons.over.setAttribute('aria-pressed', String(overNow));
    touch.hidden = !shown;
    stage.className = shown ? chosen.name : '';
    const origin = stage.getBoundingClientRect();
    const {picture} = chosen;
    const x = snapped(picture.x, origin.left, ratio, picture.step);
    const y = snapped(picture.y, origin.top, ratio, picture.step);
    Object.assign(canvas.style, {left: `${x}px`, top: `${y}px`, width: `${picture.width}px`, height: `${picture.height}px`});
    Object.assign(player.style, {left: `${x}px`, top: `${y + picture.height - 36}px`, width: `${picture.width}px`});
    if (shown) {
      touch.style.setProperty('--size', `${chosen.s}px`);
      for (const side of ['left', 'right']) {
        const group = $(`touch-${side}`);
        const {x: gx, y: gy} = chosen.place[side];
        Object.assign(group.style, {left: `${gx}px`, top: `${gy}px`, width: `${chosen.groups[side].width}px`});
      }
    }
    laidOut = `${chosen.name} ${chosen.s} ${picture.deviceWidth}`;
    if (nearest && ready) program.send({size: [0, 0, 2]});
  }
  // The canvas holds the device pixels it covers: the browser shows it as it is.
  const deviceSize = {width: 0, height: 0};  // what the canvas covers
  const canvasSize = {width: 0, height: 0};  // what the program draws (a canvas in a worker keeps
                                             // its width and height attributes as they were)
  function useCanvasSize(width, height) {
    Object.assign(deviceSize, {width, height});
    if (nearest || !ready || width <= 0 || height <= 0) return;
    if (!gpu && (canvas.width !== width || canvas.height !== height)) {
      canvas.width = width;
      canvas.height = height;
    }
    // A canvas given a size is drawn whole again: only a new size goes.
    if (width === canvasSize.width && height === canvasSize.height) return;
    program.send({size: [width, height, gpu ? 0 : 1]});
    Object.assign(canvasSize, {width, height});
  }
  // The box's device pixels, where the browser reports them and they are these device
  // pixels (Chromium's device emulation reports CSS pixels there); else the CSS box rounded.
  const canvasObserver = new ResizeObserver(([entry]) => {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.round(entry.contentRect.width * ratio);
    const height = Math.round(entry.contentRect.height * ratio);
    const box = entry.devicePixelContentBoxSize?.[0];
    if (box && Math.abs(box.inlineSize - width) <= 1 && Math.abs(box.blockSize - height) <= 1) {
      useCanvasSize(box.inlineSize, box.blockSize);
    } else {
      useCanvasSize(width, height);
    }
  });
  try {
    canvasObserver.observe(canvas, {box: 'device-pixel-content-box'});
  } catch {
    canvasObserver.observe(canvas);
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

  // ---- The picture on the GPU ----------------------------------------------------------
  // The screen is a 640 x 400 RGBA8UI texture of its pixels' colours (the palette's, as
  // the page keeps them); only the rectangle that changed goes up, and only the part of the
  // canvas it shows is drawn again, at the next animation frame. The shader is the sharp
  // scaler's area coverage in its own integers: the same weights in 1/256 from the running
  // sum of the overlaps (worked out once for a size, in two small tables), the same
  // rounding across and then down, so that every pixel is the one the C++ scaler gives.
  const vertexShader = `#version 300 es
void main() {
  gl_Position = vec4(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0, 0.0, 1.0);
}`;
  // Both fragment shaders: the screen as its pixels' colours (the palette's, set as the
  // screen changes), and per output column (across) and row (down) a table of the first
  // source pixel it takes (row 0) and the weights of it and the ones after (rows 1 on).
  const shaderHead = `#version 300 es
precision highp float;
precision highp int;
precision highp usampler2D;
precision highp isampler2D;
uniform usampler2D screen;
uniform isampler2D across;
uniform isampler2D down;
uniform ivec4 picture;  // where the picture is in the canvas, from its top left
uniform int canvasHeight;
uniform int acrossTaps;
uniform int downTaps;
out vec4 colour;
ivec3 pixel(int x, int y) {
  return ivec3(texelFetch(screen, ivec2(x, y), 0).rgb);
}
`;
  // A picture at least as large as the screen (at most two source pixels to an output
  // pixel, either way): the two mixes, across and down, with no loop.
  const twoTapShader = shaderHead + `
void main() {
  int x = int(gl_FragCoord.x) - picture.x;
  int y = canvasHeight - 1 - int(gl_FragCoord.y) - picture.y;
  int left = texelFetch(across, ivec2(x, 0), 0).r;
  int a = texelFetch(across, ivec2(x, 1), 0).r;
  int top = texelFetch(down, ivec2(y, 0), 0).r;
  int d = texelFetch(down, ivec2(y, 1), 0).r;
  // A position that takes one source pixel has the whole weight on it: the next, clamped
  // to the screen, counts for nothing.
  int right = min(left + 1, 639);
  int below = min(top + 1, 399);
  ivec3 upper = (pixel(left, top) * a + pixel(right, top) * (256 - a) + 128) >> 8;
  ivec3 lower = (pixel(left, below) * a + pixel(right, below) * (256 - a) + 128) >> 8;
  colour = vec4(vec3((upper * d + lower * (256 - d) + 128) >> 8) / 255.0, 1.0);
}`;
  // Any size: every source pixel a position takes, up to 16 each way.
  const fragmentShader = shaderHead + `
const int maxTaps = 16;
void main() {
  int x = int(gl_FragCoord.x) - picture.x;
  int y = canvasHeight - 1 - int(gl_FragCoord.y) - picture.y;
  int left = texelFetch(across, ivec2(x, 0), 0).r;
  int top = texelFetch(down, ivec2(y, 0), 0).r;
  int weights[maxTaps];
  for (int k = 0; k < maxTaps; ++k) {
    if (k >= acrossTaps) break;
    weights[k] = texelFetch(across, ivec2(x, 1 + k), 0).r;
  }
  ivec3 sum = ivec3(128);
  for (int t = 0; t < maxTaps; ++t) {
    if (t >= downTaps) break;
    int weight = texelFetch(down, ivec2(y, 1 + t), 0).r;
    if (weight == 0) continue;
    ivec3 row = ivec3(128);
    for (int k = 0; k < maxTaps; ++k) {
      if (k >= acrossTaps) break;
      row += pixel(left + k, top + t) * weights[k];
    }
    sum += (row >> 8) * weight;
  }
  colour = vec4(vec3(sum >> 8) / 255.0, 1.0);
}`;
  // Draws the screen into a canvas with WebGL2: in a worker where the browser lets one
  // draw into the page's canvas (an OffscreenCanvas), so that the page's own thread does
  // none of it, else on the page. It sees nothing of the page but the shaders' texts.
  function screenRenderer(target) {
    const options = {alpha: false, antialias: false, depth: false, stencil: false, premultipliedAlpha: false,
      preserveDrawingBuffer: true, powerPreference: 'low-power'};
    const gl = target.getContext('webgl2', options);
    if (!gl) throw new Error('no WebGL2');
    const compile = (type, source) => {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, source);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
      return shader;
    };
    const link = (fragment) => {
      const program = gl.createProgram();
      gl.attachShader(program, compile(gl.VERTEX_SHADER, vertexShader));
      gl.attachShader(program, compile(gl.FRAGMENT_SHADER, fragment));
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
      gl.useProgram(program);
      const at = {program};
      for (const name of ['screen', 'across', 'down', 'picture', 'canvasHeight', 'acrossTaps', 'downTaps']) {
        at[name] = gl.getUniformLocation(program, name);
      }
      gl.uniform1i(at.screen, 0);
      gl.uniform1i(at.across, 1);
      gl.uniform1i(at.down, 2);
      return at;
    };
    const programs = {twoTaps: link(twoTapShader), anyTaps: link(fragmentShader)};
    let program = programs.twoTaps;
    gl.bindVertexArray(gl.createVertexArray());
    // The weights of one axis, as the C++ scaler's Axis::build makes them: output position
    // i of `size` covers source [i * source / size, (i + 1) * source / size); the weights
    // come from the running sum of the overlaps, so that their roundings cancel and they
    // sum to 256; a window near the end moves left and its weights right.
    const tables = [null, gl.createTexture(), gl.createTexture()];
    const axisTable = (unit, source, size) => {
      let taps = 1;
      for (let i = 0; i < size; ++i) {
        const first = Math.floor((i * source) / size);
        taps = Math.max(taps, Math.floor(((i + 1) * source - 1) / size) - first + 1);
      }
      const table = new Int32Array(size * (1 + taps));
      for (let i = 0; i < size; ++i) {
        const low = i * source;
        const high = low + source;
        const first = Math.floor(low / size);
        const count = Math.floor((high - 1) / size) - first + 1;
        const shift = Math.max(0, first + taps - source);
        table[i] = first - shift;
        let covered = 0;
        let given = 0;
        for (let t = 0; t < count; ++t) {
          const j = first + t;
          covered += Math.min(high, (j + 1) * size) - Math.max(low, j * size);
          const total = Math.floor((covered * 256 + Math.floor(source / 2)) / source);
          table[(1 + shift + t) * size + i] = total - given;
          given = total;
        }
      }
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, tables[unit]);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
      gl.pixelStorei(gl.UNPACK_ROW_LENGTH, 0);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.R32I, size, 1 + taps, 0, gl.RED_INTEGER, gl.INT, table);
      gl.activeTexture(gl.TEXTURE0);
      return Math.min(taps, 16);
    };
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8UI, 640, 400);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    gl.enable(gl.SCISSOR_TEST);

    const self = {draws: 0};
    let screen = null;  // the screen's size and its picture's place in the canvas
    // Each row's changed columns since the last drawing, [first, end).
    const changedFirst = new Int32Array(400).fill(640);
    const changedEnd = new Int32Array(400);
    let dirty = false;
    let whole = true;
    // The canvas pixels that take anything from a rectangle of the screen, and a pixel more.
    const drawRectangle = (x0, y0, x1, y1) => {
      const {width, height, box: [px, py, pw, ph]} = screen;
      const H = gl.drawingBufferHeight;
      const left = px + Math.max(0, Math.floor((x0 * pw) / width) - 1);
      const right = px + Math.min(pw, Math.ceil((x1 * pw) / width) + 1);
      const top = py + Math.max(0, Math.floor((y0 * ph) / height) - 1);
      const bottom = py + Math.min(ph, Math.ceil((y1 * ph) / height) + 1);
      gl.scissor(left, H - bottom, right - left, bottom - top);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    };
    // The changed rows in bands, each the rectangle of its rows' changes, joined while that
    // draws at most half again as many pixels as changed (and no more than 32 bands): a
    // wireframe changes thin lines, and a GPU in software draws every pixel it is given.
    const drawChanges = (height) => {
      const bands = [];
      let band = null;
      for (let y = 0; y < height; ++y) {
        const first = changedFirst[y];
        const end = changedEnd[y];
        if (end <= first) continue;
        if (band && y <= band.y1 + 1) {
          const x0 = Math.min(band.x0, first);
          const x1 = Math.max(band.x1, end);
          if ((x1 - x0) * (y + 1 - band.y0) <= 1.5 * (band.area + end - first) || bands.length >= 32) {
            Object.assign(band, {x0, x1, y1: y + 1});
            band.area += end - first;
            continue;
          }
        }
        band = {x0: first, x1: end, y0: y, y1: y + 1, area: end - first};
        bands.push(band);
      }
      for (const b of bands) drawRectangle(b.x0, b.y0, b.x1, b.y1);
      changedFirst.fill(640);
      changedEnd.fill(0);
    };
    let frameAsked = false;
    const nextFrame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame : (f) => setTimeout(f, 0);
    self.draw = () => {
      frameAsked = false;
      if (!screen || (!dirty && !whole)) return;
      const {width, height, box} = screen;
      const [px, py, pw, ph] = box;
      const W = gl.drawingBufferWidth;
      const H = gl.drawingBufferHeight;
      if (whole) {
        const acrossTaps = axisTable(1, width, pw);
        const downTaps = axisTable(2, height, ph);
        program = acrossTaps <= 2 && downTaps <= 2 ? programs.twoTaps : programs.anyTaps;
        gl.useProgram(program.program);
        gl.uniform1i(program.acrossTaps, acrossTaps);
        gl.uniform1i(program.downTaps, downTaps);
        gl.uniform4i(program.picture, px, py, pw, ph);
        gl.uniform1i(program.canvasHeight, H);
        gl.viewport(px, H - py - ph, pw, ph);
        // Around the picture the canvas is black.
        gl.scissor(0, 0, W, H);
        gl.clearColor(0, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        drawRectangle(0, 0, width, height);
        changedFirst.fill(640);
        changedEnd.fill(0);
        whole = false;
      } else {
        drawChanges(height);
      }
      dirty = false;
      self.draws += 1;
    };
    const later = () => {
      if (!frameAsked) {
        frameAsked = true;
        nextFrame(self.draw);
      }
    };
    // A message of the program's (PictureMessage in canvas_view.cpp): 32-bit words of the
    // screen's size, the rectangle x0..x1 x y0..y1 that holds every change, the picture's
    // box in the canvas, the palette (0xRRGGBB), whether the canvas is to be drawn whole,
    // and how many spans of rows changed; the spans as 16-bit words (row, first, end); and
    // apart, at pixelsAt, the screen's colour indices, `pitch` bytes a row, which hold the
    // spans' pixels by then. All of it is read where it lies in the program's memory, at
    // once: the renderer keeps the screen's colours, and the texture gets the rectangle
    // from them.
    // Each pixel's colour as the texture takes it, R, G, B and an unused byte, as one
    // 32-bit word (little-endian, as the words read from the program's memory are).
    const keptColours = new Uint8Array(640 * 400 * 4);
    const colourWords = new Uint32Array(keptColours.buffer);
    // The palette and the picture's box as last handed over, to tell a change by.
    const palette = new Int32Array(16);
    let paletteKept = false;
    const keptBox = new Int32Array(4);
    const sameWords = (a, b) => {
      for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
      return true;
    };
    const colourOf = new Uint32Array(16);  // each colour index's word
    self.rows = (buffer, at, pixelsAt, pitch) => {
      const words = new Int32Array(buffer, at, 28);
      const [width, height, x0, y0, x1, y1] = words;
      const box = words.subarray(6, 10);
      const colours = words.subarray(10, 26);
      const [drawWhole, count] = words.subarray(26, 28);
      const spans = new Uint16Array(buffer, at + 28 * 4, count * 3);
      const pixels = new Uint8Array(buffer, pixelsAt, pitch * 400);
      let allColours = false;
      if (!paletteKept || !sameWords(colours, palette)) {
        palette.set(colours);
        for (let i = 0; i < 16; ++i) {
          const c = palette[i];
          colourOf[i] = ((c >> 16) & 255) | (c & 0xff00) | ((c & 255) << 16);
        }
        paletteKept = true;
        allColours = true;
        whole = true;
      }
      if (drawWhole || !screen || screen.height !== height || !sameWords(box, keptBox)) {
        keptBox.set(box);
        screen = {width, height, box: Array.from(keptBox)};
        whole = true;
      }
      for (let i = 0; i < count; ++i) {
        const y = spans[i * 3];
        const first = spans[i * 3 + 1];
        const end = spans[i * 3 + 2];
        changedFirst[y] = Math.min(changedFirst[y], first);
        changedEnd[y] = Math.max(changedEnd[y], end);
        if (allColours) continue;
        const to = y * 640;
        const from = y * pitch;
        for (let x = first; x < end; ++x) colourWords[to + x] = colourOf[pixels[from + x] & 15];
      }
      // A new palette colours every pixel anew.
      let [ux0, uy0, ux1, uy1] = [x0, y0, x1, y1];
      if (allColours) {
        for (let y = 0; y < 400; ++y) {
          for (let x = 0; x < 640; ++x) colourWords[y * 640 + x] = colourOf[pixels[y * pitch + x] & 15];
        }
        [ux0, uy0, ux1, uy1] = [0, 0, 640, 400];
      }
      gl.pixelStorei(gl.UNPACK_ROW_LENGTH, 640);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, ux0, uy0, ux1 - ux0, uy1 - uy0, gl.RGBA_INTEGER, gl.UNSIGNED_BYTE,
          keptColours, (uy0 * 640 + ux0) * 4);
      dirty = true;
      later();
    };
    // The canvas takes a new size in device pixels: blank until drawn whole again.
    self.resize = (width, height) => {
      if (target.width !== width || target.height !== height) {
        target.width = width;
        target.height = height;
      }
      whole = true;
      later();
    };
    // The canvas as drawn, top row first, RGBA.
    self.read = () => {
      self.draw();
      const W = gl.drawingBufferWidth;
      const H = gl.drawingBufferHeight;
      const pixels = new Uint8Array(W * H * 4);
      gl.readPixels(0, 0, W, H, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      const rgba = new Uint8Array(pixels.length);
      for (let y = 0; y < H; ++y) rgba.set(pixels.subarray((H - 1 - y) * W * 4, (H - y) * W * 4), y * W * 4);
      return {width: W, height: H, rgba};
    };
    return self;
  }
  // ---- The program's side -----------------------------------------------------------------
  // The program and what talks to it directly, in the worker that draws or on the page: it
  // takes the page's messages and tells the page what happens, in lists of messages
  // through post(messages, transfer), each list at once (a message of the page's is answered
  // in one list with whatever the program said meanwhile). It sees nothing of the page but
  // the messages. setup: the program's arguments, the size of recordings (videoSize), a
  // link's flight ({script}, or {broken: why}), the canvas's size for the program ([width,
  // height, drawing]), the compiled WebAssembly (wasm), and where the picture goes: the
  // GPU drawing (renderer), else the 2D canvas (canvas); inWorker: whether it runs in one.
  function programSide(post, setup) {
    const {renderer, inWorker} = setup;
    const reportEveryMs = 250;
    let Module = null;
    let started = false;
    let batch = null;  // what the program says while it answers a message of the page's
    let transfers = [];
    const said = {frame: -1, pictures: -1};
    let reportedAt = -Infinity;
    // The flight's read-out for the page, first in the list, when anything in it changed.
    // The flight's keys are not in it: the page asks for them when it needs them.
    function report(messages) {
      if (!started) return;
      reportedAt = performance.now();
      const frame = Module._skyloom_frame();
      const pictures = Module._skyloom_pictures_drawn();
      if (frame === said.frame && pictures === said.pictures) return;
      Object.assign(said, {frame, pictures});
      messages.unshift({report: {frame, pictures, at: performance.timeOrigin + reportedAt}});
    }
    // A list with nothing in it goes nowhere: a message of the page's that the program
    // answers with nothing (a gamepad's, every animation frame) brings no report before
    // the quarter of a second is up.
    function flush(messages) {
      if (messages.length || performance.now() - reportedAt >= reportEveryMs) report(messages);
      if (!messages.length) return;
      const moved = transfers;
      transfers = [];
      post(messages, moved);
    }
    function tell(message, transfer = []) {
      transfers.push(...transfer);
      if (batch) batch.push(message);
      else flush([message]);
    }
    // A text in the program's memory for use, freed after.
    function withText(text, use) {
      const bytes = new TextEncoder().encode(text);
      const at = Module._malloc(bytes.length + 1);
      Module.HEAPU8.set(bytes, at);
      Module.HEAPU8[at + bytes.length] = 0;
      try {
        return use(at, bytes.length);
      } finally {
        Module._free(at);
      }
    }
    const lastError = () => Module.UTF8ToString(Module._skyloom_error());
    // A shared flight's key script: '' when it replays, else why not.
    const replay = (script) => (withText(script, (at, length) => Module._skyloom_replay(at, length)) ? '' : lastError());
    const screenText = () => Module.UTF8ToString(Module._skyloom_screen_text());
    function resize([width, height, drawing]) {
      if (renderer && drawing === 0) renderer.resize(width, height);
      Module._skyloom_canvas_size(width, height, drawing);
      // A canvas given a new size is blank until it is drawn: at once, not a frame later
      // (a worker's canvas shows nothing before its next animation frame anyway).
      if (renderer && !inWorker) renderer.draw();
    }

    function handle(message) {
      if (message.key) {
        const [key, code, flags, change, control] = message.key;
        const texts = Module._skyloom_key_texts();
        Module.stringToUTF8(key, texts, 64);
        Module.stringToUTF8(code, texts + 64, 64);
        // Anything more than keptFromBrowser (1), which the page knows already.
        const result = Module._skyloom_key(flags, change, control);
        if (result & ~1) tell({keyAnswer: result, key: message.key});
      } else if (message.call) {
        Module[`_skyloom_${message.call}`](...(message.args || []));
      } else if (message.size) {
        resize(message.size);
      } else if (message.replay !== undefined) {
        tell({replayAnswer: replay(message.replay)});
      } else if (message.recordStart) {
        tell({recordStarted: !!Module._skyloom_record_start()});
      } else if (message.recorded) {
        tell({answer: message.ask, value: Module.UTF8ToString(Module._skyloom_recorded_script())});
      }
    }
    Module = {
      arguments: setup.args,
      canvas: setup.canvas,
      print: (text) => tell({print: text}),
      printErr: (text) => tell({printErr: text}),
      onAbort: (what) => tell({abort: String(what)}),
      // The WebAssembly the page compiled, for this program as for the page's keyboard rules.
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(setup.wasm, imports).then((instance) => receive(instance, setup.wasm),
            (error) => tell({abort: String(error.message || error)}));
        return {};
      },
      // Before main: what the page asked for at the start.
      onRuntimeInitialized: () => {
        started = true;
        batch = [{ready: true}];
        if (!withText(setup.videoSize, (at) => Module._skyloom_video_size(at))) batch.push({videoSizeError: lastError()});
        if (setup.flight) {
          const error = setup.flight.broken || replay(setup.flight.script);
          if (error) Module._skyloom_hold_start();
          batch.push({replayAnswer: error, atStart: true});
        }
        if (setup.size) resize(setup.size);
        const messages = batch;
        batch = null;
        flush(messages);
      },
      onTraceText: (text) => tell({trace: text}),
      onHostEvent: (event, detail) => {
        const message = {event, detail};
        if (event === 'prompt' || event === 'ended' || event === 'traced') message.screenText = screenText();
        if (event === 'traced') message.run = {screenText: Module.screenText, status: Module.exitStatus};
        tell(message);
      },
      // A recording's frames, only while one is made: a worker's go over as copies.
      onVideoFrame: (pixels, width, height, retrace) => {
        const frame = inWorker ? pixels.slice() : pixels;
        tell({videoFrame: [frame, width, height, retrace]}, inWorker ? [frame.buffer] : []);
      },
      onVideoEnd: (retrace) => tell({videoEnd: retrace}),
      onFrameEnded: () => {
        if (performance.now() - reportedAt >= reportEveryMs) flush([]);
      },
      gpuPicture: renderer?.rows,
    };
    skyloomLoader(Module);
    return {
      receive(message) {
        if (batch) {
          handle(message);
          return;
        }
        batch = [];
        try {
          handle(message);
        } finally {
          const messages = batch;
          batch = null;
          flush(messages);
        }
      },
    };
  }
  // The worker that draws and runs the program: the GPU drawing for the canvas it is handed,
  // then the program; the tests read the canvas back.
  function programWorker() {
    let renderer = null;
    let side = null;
    const post = (messages, transfer) => postMessage(messages, transfer);
    addEventListener('unhandledrejection', (event) => post([{failure: String(event.reason?.message || event.reason)}], []));
    onmessage = ({data}) => {
      if (data.canvas) {
        try {
          renderer = screenRenderer(data.canvas);
          post([{gpu: true}], []);
        } catch (error) {
          post([{gpu: false, why: String(error.message || error)}], []);
        }
      } else if (data.start) {
        side = programSide(post, {...data.start, renderer, inWorker: true});
      } else if (data.read !== undefined) {
        const picture = renderer.read();
        post([{answer: data.ask, value: picture}], [picture.rgba.buffer]);
      } else if (data.count !== undefined) {
        post([{answer: data.ask, value: renderer.draws}], []);
      } else {
        side?.receive(data);
      }
    };
  }
  // The program in the worker that draws, where the browser lets a worker draw into the
  // page's canvas with WebGL2: the worker is made from the texts of the renderer, the
  // program's side and emscripten's loader (a worker cannot load scripts from disk). A
  // first try on a canvas of its own: the page's canvas, once it has gone to a worker, can
  // have no other. Null where it cannot.
  async function startInWorker(setup) {
    if (!window.Worker || !window.OffscreenCanvas || !canvas.transferControlToOffscreen) return null;
    try {
      const source = `const skyloomLoader = ${loaderSource};\n(() => {\n'use strict';\n` +
          `const vertexShader = ${JSON.stringify(vertexShader)};\n` +
          `const twoTapShader = ${JSON.stringify(twoTapShader)};\n` +
          `const fragmentShader = ${JSON.stringify(fragmentShader)};\n` +
          `${screenRenderer}\n${programSide}\n(${programWorker})();\n})();\n`;
      const worker = new Worker(URL.createObjectURL(new Blob([source], {type: 'text/javascript'})));
      const handOver = (target) => new Promise((resolve) => {
        worker.onmessage = ({data}) => resolve(data[0]);
        worker.onerror = (event) => resolve({gpu: false, why: event.message});
        worker.postMessage({canvas: target}, [target]);
      });
      if ((await handOver(new OffscreenCanvas(1, 1))).gpu) {
        const target = canvas.transferControlToOffscreen();
        if ((await handOver(target)).gpu) {
          worker.onmessage = ({data}) => fromProgram(data);
          worker.onerror = (event) => say(plain(event.message || 'the program failed'));
          worker.postMessage({start: setup});
          program = {send: (message) => worker.postMessage(message)};
          return {
            inWorker: true,
            read: () => askProgram({read: true}),
            draws: () => askProgram({count: true}),
          };
        }
      }
      worker.terminate();
    } catch (error) {
      console.warn('no GPU drawing in a worker:', error);
    }
    return null;
  }
  // The program on the page, drawing with WebGL2 where the page can, else into the 2D canvas:
  // its loader a script of the page's own making.
  async function startOnPage(setup) {
    const loader = URL.createObjectURL(new Blob([`window.skyloomLoader = ${loaderSource};\n`], {type: 'text/javascript'}));
    await loadScript(loader);
    URL.revokeObjectURL(loader);
    let renderer = null;
    if (!nearest && rendererAsked !== '2d') {
      try {
        screenRenderer(document.createElement('canvas'));
        renderer = screenRenderer(canvas);
        gpu = {inWorker: false, read: () => Promise.resolve(renderer.read()), draws: () => Promise.resolve(renderer.draws)};
      } catch (error) {
        console.warn('no GPU drawing:', error);
      }
      if (!renderer && rendererAsked === 'webgl') say('This browser cannot draw with WebGL2: the picture is drawn without it.', 'note');
    }
    if (!renderer && setup.size) setup.size[2] = nearest ? 2 : 1;
    // Answered at once: what the program says comes back to the page at once too.
    const side = programSide((messages) => fromProgram(messages),
        {...setup, renderer, canvas: renderer ? undefined : canvas, inWorker: false});
    program = {send: (message) => side.receive(message)};
  }
  let gpu = null;

  // The canvas as drawn, whichever way: for the tests.
  async function readPicture() {
    let picture;
    if (gpu) {
      picture = await gpu.read();
    } else {
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      picture = {width: canvas.width, height: canvas.height, rgba: new Uint8Array(data.buffer)};
    }
    let binary = '';
    for (let i = 0; i < picture.rgba.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, picture.rgba.subarray(i, i + 0x8000));
    }
    return {width: picture.width, height: picture.height, data: btoa(binary)};
  }

  // ---- The page's buttons --------------------------------------------------------------
  function flyAgain() {
    buttons.flyAgain.hidden = true;
    clearMessages();
    traceParts.length = 0;
    traceChars = 0;
    focusScreen();
    dropFlightFromAddress();
    if (ready) program.send({call: 'fly_again'});
  }
  buttons.flyAgain.addEventListener('click', flyAgain);
  buttons.pause.addEventListener('click', () => {
    if (state === 'paused') pressKey(' ', 'Space', numLockFlag);
    else if (ready) program.send({call: 'pause'});
    closePanels();
  });
  buttons.fullScreen.addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
    closePanels();
  });
  // Whatever closes (the menu, the help, the share panel) gives the keys back to the flight.
  function closePanels() {
    openMenu(false);
    focusScreen();
  }
  function openMenu(open) {
    menu.classList.toggle('open', open);
    buttons.menu.setAttribute('aria-expanded', String(open));
    if (open) [...menu.querySelectorAll('button')].find((b) => b.offsetParent)?.focus();
    else if (menu.contains(document.activeElement)) focusScreen();
  }
  buttons.menu.addEventListener('click', () => {
    if (menu.classList.contains('open')) closePanels();
    else openMenu(true);
  });
  document.addEventListener('pointerdown', (event) => {
    if (menu.classList.contains('open') && !menu.contains(event.target) && event.target !== buttons.menu) openMenu(false);
  });
  function showHelp(shown) {
    help.hidden = !shown;
    buttons.help.setAttribute('aria-expanded', String(shown));
    if (shown) {
      openMenu(false);
      $('help-close').focus();
    } else {
      focusScreen();
    }
  }
  buttons.help.addEventListener('click', () => showHelp(help.hidden));
  $('help-close').addEventListener('click', () => showHelp(false));

  // ---- Share flight --------------------------------------------------------------------
  // The link carries the flight's key script, as --record writes it; a link longer than
  // browsers and the programs that pass links on take is refused, never cut. While a
  // shared flight replays, its link is the whole of it.
  const longestLink = 32000;
  const flightPrefix = '#flight=';
  const sharePanel = $('share-panel');
  const shareLink = $('share-link');
  async function flightScript() {
    if (replay.script !== null) return replay.script;
    return ready ? askProgram({recorded: true}) : '';
  }
  function flightLink(script) {
    // Spaces and newlines are escaped; the script's other characters stay readable.
    const escaped = encodeURIComponent(script).replace(/%(40|3A|2F|2B|2C|3B|3D)/g, (m, hex) => String.fromCharCode(parseInt(hex, 16)));
    return location.href.replace(/#.*$/, '') + flightPrefix + escaped;
  }
  async function shareFlight(script) {
    openMenu(false);
    if (!script.trim()) {
      say('Nothing to share yet: the flight begins with its first key.', 'note');
      focusScreen();
      return;
    }
    const link = flightLink(script);
    if (link.length > longestLink) {
      sharePanel.hidden = true;
      say(`This flight's link would be ${link.length} characters long, more than the ${longestLink} a link can safely carry; it is not shared (a shorter flight is).`);
      focusScreen();
      return;
    }
    shareLink.value = link;
    sharePanel.hidden = false;
    layout();
    focusScreen();
    try {
      await navigator.clipboard.writeText(link);
      say('The link is copied.', 'note');
    } catch {}
  }
  // The keys go back to the flight at once; the link comes with the program's answer.
  buttons.share.addEventListener('click', async () => {
    openMenu(false);
    focusScreen();
    shareFlight(await flightScript());
  });
  $('share-copy').addEventListener('click', async () => {
    shareLink.select();
    try {
      await navigator.clipboard.writeText(shareLink.value);
      say('The link is copied.', 'note');
    } catch {
      document.execCommand && document.execCommand('copy');
    }
    focusScreen();
  });
  $('share-close').addEventListener('click', () => {
    sharePanel.hidden = true;
    layout();
    focusScreen();
  });

  // ---- The player of shared flights ----------------------------------------------------
  // A link's flight replays frame for frame from power-on, its keys alone, while the bar
  // at the foot of the picture shows how far: Take over makes it the user's from that
  // frame, Stop goes back to the title. A new #flight= in the same tab replays at once.
  const replay = (() => {
    const self = {script: null};
    const progress = $('player-progress');
    const frames = $('player-frames');
    let pendingScript = null;
    let told = false;
    let shownFrame = -1;
    // As the program reports its frames: nothing on the page runs while nothing changes.
    self.show = () => {
      if (self.script === null || reported.frame === shownFrame) return;
      shownFrame = reported.frame;
      progress.value = Math.min(shownFrame, progress.max);
      frames.textContent = `Frame ${shownFrame} of ${progress.max}`;
    };
    self.begin = (last) => {
      self.script = pendingScript;
      // The trace is the replayed flight's from its power-on.
      traceParts.length = 0;
      traceChars = 0;
      progress.max = last;
      told = false;
      shownFrame = -1;
      player.hidden = false;
      self.show();
    };
    self.finish = () => {
      self.script = null;
      player.hidden = true;
    };
    self.keysHeld = () => {
      if (told) return;
      told = true;
      say('The shared flight is replaying with its own keys: Take over to fly it yourself, or Stop.', 'note');
    };
    // A link's flight the program is to replay, once it says it does.
    self.expect = (script) => {
      pendingScript = script;
    };
    $('take-over').addEventListener('click', () => {
      program.send({call: 'take_over'});
      focusScreen();
    });
    $('stop-replay').addEventListener('click', () => {
      self.finish();
      dropFlightFromAddress();
      clearMessages();
      program.send({call: 'stop_replay'});
      focusScreen();
    });
    return self;
  })();
  function dropFlightFromAddress() {
    if (location.hash.startsWith(flightPrefix)) history.replaceState(null, '', location.href.replace(/#.*$/, ''));
  }
  // A link's flight: the program replays it, or says what is wrong with it. At the start the
  // page hands it over with the program's setup (startFlight), so that a bad one holds the
  // start; later, as a message.
  function linkScript(hash) {
    try {
      return {script: decodeURIComponent(hash.slice(flightPrefix.length))};
    } catch {
      return {broken: 'its escapes are broken'};
    }
  }
  function startFlight() {
    if (scripted || !location.hash.startsWith(flightPrefix)) return null;
    const flight = linkScript(location.hash);
    if (flight.script !== undefined) replay.expect(flight.script);
    return flight;
  }
  function replayLink(hash) {
    const flight = linkScript(hash);
    if (flight.broken) {
      replayAnswered(flight.broken, false);
      return;
    }
    replay.expect(flight.script);
    program.send({replay: flight.script});
  }
  // Replayed (''), or its error said with a way on without it.
  function replayAnswered(error, atStart) {
    if (!error) {
      clearMessages();
      return;
    }
    if (atStart) setState('bad-link');
    say(`This link's flight cannot be replayed: ${plain(error, {within: true})}`, 'error', [{label: 'Fly without it', run: flyWithout}]);
    // The link's error is said, not the flight's: a flight under way goes on.
    function flyWithout() {
      dropFlightFromAddress();
      clearMessages();
      if (state === 'bad-link') program.send({call: 'fly_again'});
      focusScreen();
    }
  }
  window.addEventListener('hashchange', () => {
    if (ready && !scripted && location.hash.startsWith(flightPrefix)) replayLink(location.hash);
  });

  // ---- Record --------------------------------------------------------------------------
  // The program hands over frames of the screen through the sharp scaler at a size fixed
  // when the recording starts, whenever the picture changes, each at its retrace; a
  // picture stays in the video until the next (the farewell as long as the native video
  // holds it). A VideoFrame made from another shares its pixels, so a picture costs one
  // copy however long it stays. Whatever goes wrong ends the recording with a message
  // and never the flight; a recording with no frames is never offered.
  const recorder = makeRecorder();
  buttons.record.addEventListener('click', () => {
    if (recorder.recording) recorder.stop();
    else recorder.start();
    closePanels();
  });

  function makeRecorder() {
    const self = {recording: false, given: 0, encoded: 0, dropped: 0};
    let encoder = null;
    let webm = null;
    let current = null;
    let firstRetrace = -1;
    let lastRetrace = -1;
    let lastKeyUs = -Infinity;
    let startedAt = '';
    // Between the Record button and the program's answer (its first frame comes first), a
    // stop waits for the answer.
    let starting = false;
    let stopAsked = false;
    const keyEveryUs = 2e6;
    const queueLimit = 30;
    const stamp = () => {
      const d = new Date();
      const two = (n) => String(n).padStart(2, '0');
      return `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`;
    };
    const micros = (retrace) => Math.round(((retrace - firstRetrace) * 1e6) / refreshHz);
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
    }
    function closeFrames() {
      current?.close();
      current = null;
    }
    // Ends the recording on a failure: what was encoded before it is saved, if anything.
    function fail(error) {
      if (!encoder) return;
      const finishing = encoder;
      encoder = null;
      showRecording(false);
      closeFrames();
      if (ready) program.send({call: 'record_stop', args: [1]});
      try {
        finishing.close();
      } catch {}
      const why = plain(error?.message || String(error), {within: true}).replace(/\.$/, '');
      if (webm && webm.frames > 0) {
        say(`The recording stopped: ${why}. What it held before is saved.`);
        download(webm.finish(micros(lastRetrace + 1)));
      } else {
        say(`The recording stopped: ${why}. It had no frames, so there is no file.`);
      }
    }
    function encode(frame, retrace) {
      const timestamp = micros(retrace);
      if (encoder.encodeQueueSize > queueLimit) {
        self.dropped += 1;
        if (self.dropped === 1) say('The recording leaves out frames that this browser cannot encode in time.', 'note');
        return;
      }
      const copy = new VideoFrame(frame, {timestamp});
      const keyFrame = timestamp - lastKeyUs >= keyEveryUs;
      if (keyFrame) lastKeyUs = timestamp;
      encoder.encode(copy, {keyFrame});
      copy.close();
      self.encoded += 1;
    }
    self.start = async () => {
      if (self.recording || !ready) return;
      if (!window.VideoEncoder || !window.VideoFrame) {
        say('This browser cannot record video: it has no video encoder for the page.');
        return;
      }
      showRecording(true);
      startedAt = stamp();
      Object.assign(self, {given: 0, encoded: 0, dropped: 0});
      webm = null;
      firstRetrace = -1;
      lastRetrace = -1;
      lastKeyUs = -Infinity;
      try {
        encoder = new VideoEncoder({output: (chunk) => webm?.add(chunk), error: (error) => fail(error)});
        // The first frame sets the size; the encoder is configured for it then.
        encoder.pending = true;
        starting = true;
        stopAsked = false;
        program.send({recordStart: true});
      } catch (error) {
        encoder ||= {close() {}};
        fail(error);
      }
    };
    self.frame = (pixels, width, height, retrace) => {
      if (!encoder) return;
      try {
        if (encoder.pending) {
          encoder.pending = false;
          encoder.configure({codec: 'vp09.00.10.08', width, height, bitrate: 6e6, latencyMode: 'realtime'});
          webm = makeWebmWriter(width, height, refreshHz);
          firstRetrace = retrace;
        }
        closeFrames();
        current = new VideoFrame(pixels, {format: 'BGRX', codedWidth: width, codedHeight: height, timestamp: micros(retrace)});
        self.given += 1;
        lastRetrace = retrace;
        encode(current, retrace);
      } catch (error) {
        fail(error);
      }
    };
    // The video ends at this retrace: the last picture is shown until then.
    self.end = async (retrace) => {
      if (!encoder) return;
      const finishing = encoder;
      try {
        if (current && retrace - 1 > lastRetrace) encode(current, retrace - 1);
        encoder = null;
        showRecording(false);
        closeFrames();
        await finishing.flush();
        finishing.close();
        if (webm.frames === 0) {
          say('The recording has no frames, so there is no file.');
          return;
        }
        download(webm.finish(micros(retrace)));
      } catch (error) {
        encoder = finishing;
        fail(error);
      }
    };
    self.started = (started) => {
      starting = false;
      if (!started) fail(new Error('there is no flight to record'));
      else if (stopAsked) self.stop();
    };
    self.stop = () => {
      if (!self.recording) return;
      if (starting) {
        stopAsked = true;
        return;
      }
      if (encoder?.pending !== false || !ready) {
        fail(new Error('no frame had come'));
        return;
      }
      program.send({call: 'record_stop', args: [0]});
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
    const closeCluster = () => {
      if (!blocks.length) return;
      clusters.push(element([0x1f, 0x43, 0xb6, 0x75], element([0xe7], uint(clusterMs)), ...blocks));
      blocks = [];
    };
    const writer = {frames: 0};
    writer.add = (chunk) => {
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
      writer.frames += 1;
    };
    // endUs: where the video ends, its last frame shown until then.
    writer.finish = (endUs) => {
      closeCluster();
      const frameMs = 1000 / frameRate;
      const head = element([0x1a, 0x45, 0xdf, 0xa3],
          element([0x42, 0x86], uint(1)), element([0x42, 0xf7], uint(1)), element([0x42, 0xf2], uint(4)),
          element([0x42, 0xf3], uint(8)), element([0x42, 0x82], text('webm')), element([0x42, 0x87], uint(4)),
          element([0x42, 0x85], uint(2)));
      const info = element([0x15, 0x49, 0xa9, 0x66], element([0x2a, 0xd7, 0xb1], uint(1000000)),
          element([0x44, 0x89], float(endUs / 1000)),
          element([0x4d, 0x80], text('Skyloom')), element([0x57, 0x41], text('Skyloom')));
      const tracks = element([0x16, 0x54, 0xae, 0x6b], element([0xae],
          element([0xd7], uint(1)), element([0x73, 0xc5], uint(1)), element([0x83], uint(1)),
          element([0x9c], uint(0)), element([0x23, 0xe3, 0x83], uint(Math.round(frameMs * 1e6))),
          element([0x86], text('V_VP9')),
          element([0xe0], element([0xb0], uint(width)), element([0xba], uint(height)))));
      const length = info.length + tracks.length + clusters.reduce((n, c) => n + c.length, 0);
      const segment = concat([Uint8Array.from([0x18, 0x53, 0x80, 0x67]), size(length, 8)]);
      return new Blob([head, segment, info, tracks, ...clusters], {type: 'video/webm'});
    };
    return writer;
  }

  // ---- Gamepads ------------------------------------------------------------------------
  // The first pad with the standard mapping (or else the first pad), read at every animation
  // frame while one is there and handed to the program's gamepad rules, which the window's
  // pads follow too. With none, nothing runs.
  let padFrame = 0;
  const connectedPads = () => (navigator.getGamepads ? [...navigator.getGamepads()].filter((p) => p && p.connected) : []);
  function pollGamepads() {
    padFrame = 0;
    if (!ready) {
      padFrame = requestAnimationFrame(pollGamepads);
      return;
    }
    const pads = connectedPads();
    const pad = pads.find((p) => p.mapping === 'standard') || pads[0];
    if (!pad) {
      program.send({call: 'gamepad', args: [0, 0, 0, 0, 0, 0, 0, 0]});
      return;
    }
    padFrame = requestAnimationFrame(pollGamepads);
    let pressed = 0;
    pad.buttons.forEach((button, i) => {
      if (i < 31 && button.pressed) pressed |= 1 << i;
    });
    const thousandths = (x) => Math.round(Math.max(-1, Math.min(1, x || 0)) * 1000);
    const trigger = (i) => thousandths(pad.buttons[i] ? pad.buttons[i].value : 0);
    program.send({call: 'gamepad', args: [1, pressed, thousandths(pad.axes[0]), thousandths(pad.axes[1]),
      thousandths(pad.axes[2]), thousandths(pad.axes[3]), trigger(6), trigger(7)]});
  }
  const watchGamepads = () => {
    if (!padFrame) padFrame = requestAnimationFrame(pollGamepads);
  };
  window.addEventListener('gamepadconnected', watchGamepads);
  if (connectedPads().length) watchGamepads();

  // ---- A retrace rate the browser cannot reach -----------------------------------------
  // The page's retraces wait on the browser's timers, which do not run as often as some
  // ?refresh rates ask: the rate reached in the flight's first two seconds is said.
  let refreshWatched = false;
  function watchRefresh() {
    if (refreshWatched || !query.has('refresh') || scripted) return;
    refreshWatched = true;
    // The program's frames at the times it reported them.
    const from = {at: reported.at, frame: reported.frame};
    setTimeout(() => {
      if (state !== 'flying' || document.hidden) {
        refreshWatched = false;
        return;
      }
      const rate = ((reported.frame - from.frame) * 1000) / (reported.at - from.at);
      if (rate < refreshHz * 0.9) {
        say(`This browser reaches about ${Math.round(rate)} frames a second, not the ${refreshHz} that ?refresh=${refreshHz} asks for.`, 'note');
      }
    }, 2000);
  }

  // ---- Installed, offline and up to date -----------------------------------------------
  // From a server the page installs and keeps itself for offline use; opened from disk it
  // needs neither (and a file:// page can have neither). A new build replaces the kept one
  // as soon as it is found, and the page says so: the next load is the new build.
  function newVersionReady() {
    say('A new version is ready.', 'note', [{label: 'Reload', run: () => location.reload()}]);
  }
  const served = location.protocol === 'http:' || location.protocol === 'https:';
  function keepForOffline() {
    if (!served || !('serviceWorker' in navigator) || !window.isSecureContext) return;
    const hadWorker = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (hadWorker) newVersionReady();
    });
    navigator.serviceWorker.register('sw.js', {updateViaCache: 'none'}).then((registration) => {
      document.addEventListener('visibilitychange', () => {
        if (!document.hidden) registration.update().catch(() => {});
      });
    }).catch((error) => console.warn('no offline copy:', error));
  }
  if (served) {
    const manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = 'manifest.webmanifest';
    document.head.appendChild(manifest);
  }

  // ---- Starting -------------------------------------------------------------------------
  // The WebAssembly comes gzipped in a script, which works from disk too: the build with
  // 128-bit vectors where the browser has them, and emscripten's loader too (skyloom.js).
  // Once they are unpacked and the WebAssembly compiled, the loader, run as a function of
  // its Module, starts the program in the worker that draws or on the page, and the page
  // keeps an instance of its own for the keyboard rules alone. Scripts of another build than this page's mean a new version arrived
  // while the page loaded: they are not started together.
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
  class NewBuild extends Error {}
  let loaderSource = '';  // emscripten's loader as the text of a function of its Module
  // The keyboard rules: the program's skyloom_key_kept in an instance that runs nothing else
  // (its imports, which it never calls, do nothing).
  async function keyboardRules(wasm) {
    const nothing = () => 0;
    const imports = new Proxy({}, {get: () => new Proxy({}, {get: () => nothing})});
    const rules = (await WebAssembly.instantiate(wasm, imports)).exports;
    rules.__wasm_call_ctors();
    const texts = rules.skyloom_key_texts();
    const encoder = new TextEncoder();
    // Each text as skyloom_key takes it: UTF-8, cut to 63 bytes, and its zero.
    const put = (text, at) => {
      const memory = new Uint8Array(rules.memory.buffer);
      memory[at + encoder.encodeInto(text, memory.subarray(at, at + 63)).written] = 0;
    };
    return (key, code, flags) => {
      put(key, texts);
      put(code, texts + 64);
      return rules.skyloom_key_kept(flags) & keptFromBrowser;
    };
  }
  // A script's gzipped base64, unpacked.
  const unpacked = (base64) => new Response(new Blob([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))])
      .stream().pipeThrough(new DecompressionStream('gzip')));
  async function startProgram() {
    if (refused) throw new Error(refused);
    await loadScript(vectors ? 'skyloom-wasm-simd.js' : 'skyloom-wasm.js');
    if (window.skyloomWasmBuild !== build) throw new NewBuild();
    if (!window.DecompressionStream) throw new Error('this browser cannot unpack the program (no DecompressionStream)');
    const wasm = await WebAssembly.compile(await unpacked(window.skyloomWasm).arrayBuffer());
    delete window.skyloomWasm;
    window.skyloomLoaderBuild = null;
    await loadScript('skyloom.js');
    if (window.skyloomLoaderBuild !== build) throw new NewBuild();
    loaderSource = `function (Module) {\n${await unpacked(window.skyloomLoaderPacked).text()}\n}`;
    delete window.skyloomLoaderPacked;
    keptByRules = await keyboardRules(wasm);
    const known = deviceSize.width > 0 && deviceSize.height > 0;
    const setup = {
      args, wasm, videoSize: query.get('video-size') || '', flight: startFlight(),
      size: nearest ? [0, 0, 2] : known ? [deviceSize.width, deviceSize.height, 0] : null,
    };
    // The program starts at this size: the page's `ready` sends only a newer one.
    if (!nearest && known) Object.assign(canvasSize, deviceSize);
    if (!nearest && rendererAsked !== '2d') gpu = await startInWorker(setup);
    if (!gpu) await startOnPage(setup);
  }
  startProgram().then(keepForOffline).catch((error) => {
    if (error instanceof NewBuild) {
      newVersionReady();
      keepForOffline();
      return;
    }
    say(plain(error.message));
    setState('failed');
  });

  laidOutOnce = true;
  showTouch(touchShown);
  if (scripted) buttons.record.hidden = buttons.share.hidden = buttons.pause.hidden = true;
  // The tests share flights far longer than they could type, and read the canvas.
  window.skyloomPage = {
    shareFlight, readPicture,
    get layout() { return laidOut; },
    get drawing() { return gpu ? 'webgl' : nearest ? 'nearest' : '2d'; },
    // The canvas's size in device pixels, as drawn.
    get canvasSize() { return gpu ? {...canvasSize} : {width: canvas.width, height: canvas.height}; },
    gpuDraws: () => (gpu ? gpu.draws() : 0),
    get recorder() { return {given: recorder.given, encoded: recorder.encoded, dropped: recorder.dropped}; },
    // What the program last reported (at most a quarter of a second old in flight, and
    // current whenever it has said anything): its frame, the pictures drawn so far, when it
    // reported them (on this page's performance.now), the trace kept, and a scripted run's
    // text screen and status at its end ({screenText, status}).
    get frame() { return reported.frame; },
    get pictures() { return reported.pictures; },
    get reportedAt() { return reported.at - performance.timeOrigin; },
    // The flight's keys as a key script (the flight under way, else the last one), as the
    // program answers when asked: a promise.
    get recordedScript() { return ready ? askProgram({recorded: true}) : Promise.resolve(''); },
    get trace() { return traceParts.join(''); },
    get run() { return reported.run; },
    // Where the program runs, and with it the GPU drawing where there is one: 'worker'
    // (the one that draws) or 'page'.
    get programIn() { return gpu?.inWorker ? 'worker' : 'page'; },
  };
  window.addEventListener('load', focusScreen);
  focusScreen();
})();
