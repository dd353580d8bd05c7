// Text to words and back with the codec's two constants.
#include "ember/settings/text_codec.h"

namespace ember {

size_t encodeText(const char* text, uint16_t* words, size_t maxWords) {
    if (maxWords == 0) return 0;
    size_t n = 0;
    for (; n + 1 < maxWords && text[n] != '\0'; ++n) words[n] = encodeChar(text[n]);
    words[n] = 0;
    return n + 1;
}

size_t decodeText(const uint16_t* words, size_t wordCount, char* text, size_t textSize) {
    if (textSize == 0) return 0;
    size_t n = 0;
    for (; n < wordCount && n + 1 < textSize && words[n] != 0; ++n) text[n] = decodeChar(words[n]);
    text[n] = '\0';
    return n;
}

}  // namespace ember
