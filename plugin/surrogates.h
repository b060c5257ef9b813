// UTF-16 surrogate pairs: how a character above U+FFFF is held in two units.
#pragma once

namespace quarn {

constexpr bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The character a high and a low surrogate stand for together.
constexpr char32_t CodePointFromSurrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

}  // namespace quarn
