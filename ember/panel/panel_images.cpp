// The panel's pictures, painted pixel by pixel with a small letter set of its
// own (only the letters the button words use).
#include "ember/panel/panel_images.h"

#include <cstring>

namespace ember {

namespace {

// Builds the pictures of the panel and the help window when their image objects are constructed. A
// button is made by MakeButtonLooks in three looks, up, down and disabled, each a bevelled face
// from PaintFace with words laid over it by PaintText from the letter table. The digit box and the
// two lamps are computed from pixel coordinates instead. The palette numbers matter outside this
// code, as HelpButtons::build recolours its buttons by the numbers 2 and 1.
constexpr int kLetterRows = 7;

struct Letter {
    char c;
    const char* rows[kLetterRows];  // '#' lit; every row has the letter's width
};

// A character missing from this table is skipped and takes no width, so a new button word may need
// its letters added. Upper and lower case are separate entries.
constexpr Letter kLetters[] = {
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'e', {"....", "....", ".##.", "#..#", "####", "#...", ".###"}},
    {'s', {"....", "....", ".###", "#...", ".##.", "...#", "###."}},
    {'t', {".#..", ".#..", "###.", ".#..", ".#..", ".#..", "..##"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'l', {"##", ".#", ".#", ".#", ".#", ".#", ".#"}},
    {'p', {"....", "....", "###.", "#..#", "###.", "#...", "#..."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."}},
    {'i', {"#", ".", "#", "#", "#", "#", "#"}},
    {'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'x', {"....", "....", "#..#", ".##.", ".##.", "#..#", "#..#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'N', {"#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'1', {".#.", "##.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
};
constexpr int kLetterGap = 1;
constexpr int kWordGap = 5;  // between the word and its key name

const Letter* Find(char c) {
    for (const Letter& l : kLetters) {
        if (l.c == c) return &l;
    }
    return nullptr;
}

// The first row stands for the whole letter; a shorter row further down would make PaintText read
// past its end.
int LetterWidth(const Letter& l) {
    return static_cast<int>(std::strlen(l.rows[0]));
}

int TextWidth(const char* text) {
    int w = 0;
    for (const char* c = text; *c; ++c) {
        if (const Letter* l = Find(*c)) w += LetterWidth(*l) + kLetterGap;
    }
    // The gap after the last letter is taken off: "Reset" is 21 columns of letters and 4 gaps, 25
    // in all.
    return w > 0 ? w - kLetterGap : 0;
}

// Paints text from (x, y); with underline >= 0 a line two rows below that letter.
template <int W, int H>
void PaintText(vertexa::ImageBytes<W, H>& image, const char* text, int x, int y, int colour,
               int underline = -1) {
    // Counts the characters of the word, skipped ones too, so underline is a position in the
    // string.
    int index = 0;
    for (const char* c = text; *c; ++c, ++index) {
        const Letter* l = Find(*c);
        if (l == nullptr) continue;
        const int width = LetterWidth(*l);
        for (int row = 0; row < kLetterRows; ++row) {
            for (int col = 0; col < width; ++col) {
                if (l->rows[row][col] == '#') image.SetPixel(x + col, y + row, colour);
            }
        }
        if (index == underline) {
            for (int col = 0; col < width; ++col)
                image.SetPixel(x + col, y + kLetterRows + 1, colour);
        }
        x += width + kLetterGap;
    }
}

// Outline 0; a two-pixel bevel of light (top and left) and dark (bottom and right).
template <int W, int H>
void PaintFace(vertexa::ImageBytes<W, H>& image, int face, int light, int dark) {
    image = vertexa::MakeImage<W, H>([](int, int) { return 0; });
    for (int x = 0; x < W; ++x) {
        for (int y = 0; y < H; ++y) {
            int colour = face;
            if (x == 0 || y == 0 || x == W - 1 || y == H - 1) {
                colour = 0;
            } else if ((x <= 2 && y < H - x - 1) || (y <= 2 && x < W - y - 1)) {
                // Tested before the dark edge because the two overlap in the corners; the
                // shrinking limits cut them diagonally. With H = 19, column 1 is light down to row
                // 16 and column 2 down to row 15.
                colour = light;
            } else if (x >= W - 3 || y >= H - 3) {
                colour = dark;
            }
            image.SetPixel(x, y, colour);
        }
    }
}

// A disc of radius r about the centre of an 8 x 8 cell.
bool InDisc(int x, int y, double r) {
    // An 8-pixel cell has its centre between pixels 3 and 4.
    const double dx = x - 3.5, dy = y - 3.5;
    return dx * dx + dy * dy <= r * r;
}

}  // namespace

template <int Width, int Height>
ButtonLooks<Width, Height> MakeButtonLooks(const char* word, const char* keyName, int underline) {
    ButtonLooks<Width, Height> looks;
    const int keyWidth = keyName ? TextWidth(keyName) + kWordGap : 0;
    // Word, gap and key name are centred as one: "Help" with "F1" is 18 + 5 + 9 = 32 wide and
    // starts at (56 - 32) / 2 = 12.
    const int x = (Width - TextWidth(word) - keyWidth) / 2;
    // An underlined word sits one row higher to make room: the letters of "Reset" fill rows 5 to
    // 11 and its line is in row 13.
    const int y = (Height - kLetterRows) / 2 - (underline >= 0 ? 1 : 0);
    auto paintWords = [&](vertexa::ImageBytes<Width, Height>& image, int dx, int wordColour,
                          int keyColour) {
        PaintText(image, word, x + dx, y + dx, wordColour, underline);
        if (keyName)
            PaintText(image, keyName, x + dx + TextWidth(word) + kWordGap, y + dx, keyColour);
    };
    PaintFace(looks.up, 2, 15, 1);
    paintWords(looks.up, 0, 0, 14);
    // Light and dark change places and the words move one pixel right and down, which makes the
    // button look pressed.
    PaintFace(looks.down, 2, 1, 15);
    paintWords(looks.down, 1, 0, 14);
    PaintFace(looks.disabled, 0, 1, 1);
    paintWords(looks.disabled, 0, 1, 1);
    return looks;
}

PanelImages::PanelImages()
    : reset(MakeButtonLooks<40, 19>("Reset", nullptr, 1)),
      help(MakeButtonLooks<56, 19>("Help", "F1", -1)),
      view(MakeButtonLooks<56, 19>("View", "SP", -1)),
      exit(MakeButtonLooks<32, 19>("Exit", nullptr, 1)) {
    // A sunken frame round a black window for the digits.
    readoutFace = vertexa::MakeImage<40, 21>([](int x, int y) {
        // The order of the tests decides the corners: bottom left is 8 and not 15, as the left
        // edge is tested first.
        if (x == 0 || y == 0) return 8;
        if (x == 39 || y == 20) return 15;
        if (x >= 3 && x <= 36 && y >= 3 && y <= 17) return 0;
        if (x == 2 || y == 2) return 8;
        return 7;
    });
    lampRing = vertexa::MakeImage<8, 8>([](int x, int y) {
        if (!InDisc(x, y, 3.9)) return 0;
        if (InDisc(x, y, 2.2)) return 0;
        return x + y < 7 ? 10 : 2;
    });
    lampLit = vertexa::MakeImage<8, 8>([](int x, int y) {
        if (!InDisc(x, y, 3.9)) return 0;
        // Shifting by one moves the centre to 4.5, so the white spot is the four pixels at 4 and
        // 5.
        return InDisc(x - 1, y - 1, 1.2) ? 15 : 10;
    });
}

// These sizes must match the widths and heights that HelpButtons::build gives to addImageButton.
HelpButtonImages::HelpButtonImages()
    : ok(MakeButtonLooks<32, 20>("OK", nullptr, -1)),
      prev(MakeButtonLooks<48, 20>("PREV", nullptr, -1)),
      next(MakeButtonLooks<48, 20>("NEXT", nullptr, -1)) {}

}  // namespace ember
