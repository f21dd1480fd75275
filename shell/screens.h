/*
 * Fixed texts shown before the flight and at its end.
 */
#pragma once
#include <string_view>

namespace skyloom {

extern const std::string_view creditLine;

void showTitleScreen();
void showStartPrompt();
void showFarewell();

}  // namespace skyloom
