#pragma once
// SDL's description of a key going down, in the PC keyboard's terms.
#include <SDL.h>

#include "platform/input/pc_keyboard.h"

namespace skyloom {

KeyPress keyPressFromSdl(const SDL_Keysym& keysym);

}  // namespace skyloom
