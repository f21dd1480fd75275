#include "platform/input/code_page_437.h"

namespace skyloom {

namespace {

// Every code's character; 32 to 126 are ASCII, and 255 is the no-break space.
// Sixteen codes a row.
// clang-format off
constexpr char32_t codePage437[256] = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',  // 0
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',  // 16
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',  // 32
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',  // 48
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',  // 64
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',  // 80
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',  // 96
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',  // 112
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',  // 128
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',  // 144
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',  // 160
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',  // 176
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',  // 192
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',  // 208
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',  // 224
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', 0x00A0,  // 240
};
// clang-format on

// Characters that the code page shows with a glyph made for a look-alike.
struct CodePageAlias {
    char32_t character;
    uint8_t code;
};
constexpr CodePageAlias codePage437Aliases[] = {
    {0x03B2, 225},  // Greek beta, drawn as the sharp s
    {0x03BC, 230},  // Greek mu, drawn as the micro sign
    {0x2126, 234},  // the ohm sign, drawn as omega
};

}  // namespace

char32_t unicodeOfCodePage437(uint8_t code) {
    return codePage437[code];
}

uint8_t codePage437OfUnicode(char32_t character) {
    if (character >= 0x20 && character < 0x7F) return static_cast<uint8_t>(character);
    // The C1 controls are no characters, and nothing of the code page lies
    // below the no-break space beyond ASCII.
    if (character < 0xA0) return 0;
    for (int code = 128; code < 256; ++code) {
        if (codePage437[code] == character) return static_cast<uint8_t>(code);
    }
    for (const CodePageAlias& alias : codePage437Aliases) {
        if (alias.character == character) return alias.code;
    }
    return 0;
}

}  // namespace skyloom
