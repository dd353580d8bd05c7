// The codec of the programs' short stored texts: every character becomes one
// 16-bit word, (character as a signed byte + additive constant) shifted left,
// and a zero word ends the text. The saver and the message editor store their
// texts with the same two constants, so both live here and nowhere else. Knows
// nothing of files or of where the words are kept.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ember {

inline constexpr int16_t kTextCodecAdd = 451;
inline constexpr int16_t kTextCodecShift = 4;

// One character's word, kept to 16 bits.
constexpr uint16_t encodeChar(char c) {
    int v = static_cast<signed char>(c) + kTextCodecAdd;
    return static_cast<uint16_t>(static_cast<unsigned>(v) << kTextCodecShift);
}

// The character a word stands for: the low byte of the word shifted right
// arithmetically, less the additive constant.
constexpr char decodeChar(uint16_t word) {
    int v = (static_cast<int16_t>(word) >> kTextCodecShift) - kTextCodecAdd;
    return static_cast<char>(static_cast<uint8_t>(v & 0xFF));
}

// Every character round-trips and none encodes to the terminating zero word.
constexpr bool CodecIsSound() {
    for (int c = -128; c < 128; ++c) {
        uint16_t w = encodeChar(static_cast<char>(c));
        if (w == 0 || decodeChar(w) != static_cast<char>(c)) return false;
    }
    return true;
}
static_assert(CodecIsSound());

// Encodes the text up to its terminator into words, then a zero word; at most
// maxWords words are written, so a longer text is cut to maxWords - 1
// characters. Returns the words written (0 when maxWords is 0).
size_t encodeText(const char* text, uint16_t* words, size_t maxWords);

// Decodes words up to the first zero word, at most wordCount words and at most
// textSize - 1 characters, and terminates the text. Returns the characters
// written (textSize 0 writes nothing).
size_t decodeText(const uint16_t* words, size_t wordCount, char* text, size_t textSize);

}  // namespace ember
