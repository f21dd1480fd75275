#include "shell/rate_meter.h"

#include "base/int16.h"
#include "display/services.h"

namespace skyloom {

RateMeter rateMeter;

namespace {

constexpr int16_t framesPerSample = 20;
// 20 frames x 18.2 ticks a second x 100: frames a second in hundredths.
constexpr int32_t sampleHundredths = 36400;

// The digits of a number that is zero or positive: the number-to-text
// conversion writes a sign position first, which the meter drops.
void appendDigits(RateText& text, int32_t value) {
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0)
        text.append(digits[--count]);
}

}  // namespace

RateText rateTextFor(int16_t elapsedTicks) {
    RateText text;
    // Twenty frames within one tick: faster than a tick can tell, so the text
    // says "more than" the rate of a one-tick sample instead of dividing by 0.
    if (elapsedTicks == 0) {
        text.append('>');
        elapsedTicks = 1;
    }
    // A one-tick sample gives 36400 hundredths, more than a word holds; it is
    // kept at full width. Every longer sample fits in 16 bits.
    const int32_t rateHundredths =
        elapsedTicks == 1 ? sampleHundredths : low16(sampleHundredths / elapsedTicks);
    const int32_t rateWhole = rateHundredths / 100;
    const int32_t rateFraction = rateHundredths - 100 * rateWhole;
    appendDigits(text, rateWhole);
    text.append('.');
    if (rateFraction < 10) text.append('0');
    appendDigits(text, rateFraction);
    text.append(' ');
    text.append(' ');
    return text;
}

void sampleRate() {
    ++rateMeter.frameCount;
    if (rateMeter.frameCount != framesPerSample) return;
    int16_t elapsedTicks = static_cast<int16_t>(tickByte() - rateMeter.startTick);
    if (elapsedTicks < 0) elapsedTicks = static_cast<int16_t>(elapsedTicks + 256);
    rateMeter.rateText = rateTextFor(elapsedTicks);
    rateMeter.frameCount = 0;
    rateMeter.startTick = tickByte();
}

}  // namespace skyloom
