// Numbers in texts: reading the number a text begins with, the integer rule, and writing
// integers as decimal or hexadecimal text.
#pragma once

#include <cstdint>

#include "text/text_value.h"

namespace zorvane {

// The number at the start of the text: white space, a sign, digits with at most one point, and
// an exponent ("e", "E", "d" or "D", a sign, digits); full-width characters (A3 A1 to A3 FE, and
// the space A1 A1) read as their one-byte forms. Reading ends at the first character
// that does not fit; 0 when no digit comes first. Too large for a double gives an infinity,
// too small 0.
//   ToNumber(" 12.5kg") == 12.5;  ToNumber("\xA3\xB1\xA3\xB2") == 12 (full-width "１２")
//   ToNumber("abc") == 0;         ToNumber("-1e3") == -1000
[[nodiscard]] double ToNumber(const Text& text);

// The integer rule: truncate toward zero to 64 bits, keep the low 32 bits; NaN and values
// outside the signed 64-bit range give 0.
//   ToInteger(2.9) == 2;  ToInteger(-2.9) == -2
//   ToInteger(4294967297.0) == 1
[[nodiscard]] std::int32_t ToInteger(double value);

// The value in decimal, with "-" before a negative one.
//   ToText(40) == "40";  ToText(-7) == "-7"
[[nodiscard]] Text ToText(std::int32_t value);

// The value as an unsigned 32-bit number in upper-case hexadecimal, without prefix or leading
// zeros ("0" for 0), so a negative value gives eight digits.
//   HexText(255) == "FF";  HexText(0) == "0"
//   HexText(-1) == "FFFFFFFF"
[[nodiscard]] Text HexText(std::int32_t value);

}  // namespace zorvane
