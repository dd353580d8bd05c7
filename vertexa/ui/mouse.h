// The mouse as the toolkit sees it: every call of the mouse driver the programs
// make (interrupt 33h), and a pointer the program draws itself with
// exclusive-or, for screens whose video memory is shown at other rows than it
// lives at. Knows the display context it draws into; knows nothing of widgets.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/regs.h"
#include "vertexa/display/display_context.h"
#include "vertexa/display/plane_draw.h"
#include "vertexa/ui/image_bytes.h"

namespace platform {
class Pc;
}

namespace vertexa {

// The saver's pointer: an 8 x 8 cross in colour 15 (rows 3 and 4 and columns
// 3 and 4), hot spot (4, 4).
inline constexpr auto kCrossPointer = MakeImage<8, 8>(
    [](int px, int py) { return px == 3 || px == 4 || py == 3 || py == 4 ? 15 : 0; });
inline constexpr int16_t kCrossHotX = 4;
inline constexpr int16_t kCrossHotY = 4;

class Mouse {
  public:
    Mouse(platform::Pc& m, DisplayContext& context);

    void reset();                              // driver 00h
    void showDriverPointer();                  // driver 01h, not in drawn mode
    void hideDriverPointer();                  // driver 02h, not in drawn mode
    int16_t readState();                       // driver 03h: buttons AND 3, stores x, y
    void setPosition(int16_t px, int16_t py);  // driver 04h
    // Driver 05h / 06h for button 0 left, 1 right, 2 middle: stores buttons, the
    // count and the position of that button's last press / release; returns 1
    // when the button is down / up now.
    int16_t pressInfo(int16_t button);
    int16_t releaseInfo(int16_t button);
    void setRange(int16_t xMin, int16_t yMin, int16_t xMax, int16_t yMax);  // 07h, 08h

    void setHotSpot(int16_t hx, int16_t hy);  // only in drawn mode
    void setWindow(int16_t index) { window = index; }
    void setDrawnMode(int16_t flag) { drawnMode = flag; }
    void setImage(const uint8_t* pointerImage) { image = pointerImage; }
    // After the screen was cleared: the drawn pointer is nowhere any more.
    void forgetPointer() { lastX = lastY = -1; }

    void drawPointer();
    void erasePointer();
    // Moves the drawn pointer to the driver's position; 1 when it moved.
    int16_t track();

    DisplayContext* context;
    int16_t driverPointerShown = 0;
    int16_t pointerDrawn = 0;
    int16_t drawnMode = 0;
    const uint8_t* image = nullptr;
    int16_t hotX = 0, hotY = 0;
    int16_t present = 0;
    int16_t buttonsAvailable = 0;
    int16_t buttons = 0;
    int16_t count = 0;
    int16_t x = 0, y = 0;
    int16_t lastX = -1, lastY = -1;
    int16_t bothPages = 0;
    int16_t window = 0;

  private:
    void Call(platform::Regs& r);
    void QueryButton(uint16_t function, int16_t button);
    void PutPointer(int16_t px, int16_t py);

    platform::Pc& m_;
};

}  // namespace vertexa
