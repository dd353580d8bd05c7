// The pictures of the control panel and the help window's buttons, drawn by
// this program: the read-out face, the four picture buttons with their words
// on a raised face, the radio lamps, and the OK, PREV and NEXT buttons. They
// are built in the colours the panel recolours at start (face 2 or 7, shade 1
// or 8, highlight 15, key names 14, lamps 10) into images that each group
// owns and may recolour. Knows nothing of where the pictures are drawn.
#pragma once

#include "vertexa/ui/image_bytes.h"

namespace ember {

// Up and down looks of a picture button; disabled only where the button has one.
template <int Width, int Height>
struct ButtonLooks {
    vertexa::ImageBytes<Width, Height> up, down, disabled;
};

// A raised face of colour 2 with highlight 15 and shade 1 and a black outline,
// the word centred (one pixel lower and to the right when down) in colour 0
// followed by an optional key name in colour 14; underline marks the word's
// letter of that index (-1 none). The disabled look is the word in colour 1 on
// black.
template <int Width, int Height>
ButtonLooks<Width, Height> MakeButtonLooks(const char* word, const char* keyName, int underline);

struct PanelImages {
    PanelImages();

    vertexa::ImageBytes<40, 21> readoutFace;
    ButtonLooks<40, 19> reset;
    ButtonLooks<56, 19> help;
    ButtonLooks<56, 19> view;
    ButtonLooks<32, 19> exit;
    vertexa::ImageBytes<8, 8> lampRing;  // unselected radio item
    vertexa::ImageBytes<8, 8> lampLit;   // selected radio item, also the help bullets
};

struct HelpButtonImages {
    HelpButtonImages();

    ButtonLooks<32, 20> ok;
    ButtonLooks<48, 20> prev;
    ButtonLooks<48, 20> next;
};

}  // namespace ember
