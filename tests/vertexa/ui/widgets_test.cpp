// The widgets drawn on the virtual PC's planes: redraw rules, read-outs, radio
// groups, text and image buttons and the text entry field.
#include <cstring>
#include <memory>
#include <string>

#include "screen_fixture.h"
#include "test_images.h"
#include "vertexa/display/bitmap_font.h"
#include "vertexa/ui/control.h"
#include "vertexa/ui/led.h"
#include "vertexa/ui/prompt.h"
#include "vertexa/ui/radio.h"

namespace vertexa {
namespace {

using namespace testimages;

// Shared ground for the widget tests. A test draws a widget, saves the planes, then draws the
// expected picture with plain display calls and compares the two. Both use the same video memory,
// so the widget's picture must be saved before anything clears it.
class WidgetTest : public PanelScreen {
  protected:
    // A widget in the panel strip: window 0, base page, one page.
    template <class W>
    std::unique_ptr<W> Make() {
        auto w = std::make_unique<W>(m, fatal);
        w->setContext(&ctx);
        w->setPageFlags(0, 1);
        // Must agree with the settextstyle call in LiteralText, font 2 at size 4, or number texts
        // would differ from their expected pictures.
        w->setTextStyle(2, 4);
        return w;
    }

    // Pixels of colour c inside the rectangle.
    Pixels OfColour(int c, int left, int top, int right, int bottom) const {
        // All four edges are inclusive, and Pixel's default base makes this read the panel strip
        // only.
        Pixels p;
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                if (Pixel(x, y) == c) p.insert({x, y});
            }
        }
        return p;
    }

    // What DrawTextBox leaves for a literal text in the panel strip, with the
    // style the widgets use.
    Planes LiteralText(int16_t x, int16_t y, int16_t colour, const char* text) {
        // Wipes all planes, so the caller must hold its own snapshot already. The literal text
        // stays on screen afterwards.
        Clear();
        ctx.SelectBasePage();
        m.bgi.settextstyle(2, platform::bgi::HORIZ_DIR, 4);
        ctx.SetTextBackground(0);
        // The text goes in as an argument, not as the format, so a percent sign in it would be
        // drawn literally.
        ctx.DrawTextBox(x, y, colour, "%s", text);
        return Snapshot();
    }
};

TEST_F(WidgetTest, LedRectangleEndsOnePixelBeyondItsFace) {
    auto led = Make<Led>();
    // The 40 x 21 face at (10, 27) paints columns 10 to 49 and rows 27 to 47, while x2 and y2 come
    // out as 10 + 40 = 50 and 27 + 21 = 48.
    led->init(kFace.bytes.data(), 10, 27, 15, 5, "Height");
    EXPECT_EQ((std::array{led->x1, led->y1, led->x2, led->y2}),
              (std::array<int16_t, 4>{10, 27, 50, 48}));
    // The retained face still gives the size: 100 + 40 = 140 and 5 + 21 = 26. A null caption
    // likewise leaves the old one in place.
    led->init(nullptr, 100, 5, 15, 5, nullptr);  // no face given: the old one stays
    EXPECT_EQ((std::array{led->x1, led->y1, led->x2, led->y2}),
              (std::array<int16_t, 4>{100, 5, 140, 26}));
    EXPECT_STREQ(led->label, "Height");
}

TEST_F(WidgetTest, LedNumberTexts) {
    struct Case {
        int32_t value;
        int16_t digits;
        int32_t divisor;
        int16_t decimals;
        int16_t dx, dy;  // offsets given, -1 for the defaults
        const char* text;
        int16_t atX, atY;
    };
    // The value is divided, then padded on the left to the digit count: -42 by 10 with one decimal
    // gives " -4.2". Default offsets depend on the decimals: (4, 4) from the corner for whole
    // numbers, so (14, 31), and (6, 2) with a fraction, so (16, 29). The last case computes 7 / 4
    // and uses its given offsets (1, 9), landing at (11, 36).
    const Case cases[] = {
        {-42, 5, 1, 0, -1, -1, "  -42", 14, 31},
        {-42, 5, 10, 1, -1, -1, " -4.2", 16, 29},
        {123456, 3, 1, 0, -1, -1, "123456", 14, 31},  // wider than the field: all of it
        {7, 4, 4, 2, 1, 9, "1.75", 11, 36},
    };
    for (const Case& c : cases) {
        auto led = Make<Led>();
        led->init(kFace.bytes.data(), 10, 27, 12, c.digits, nullptr);
        led->setDivisor(c.divisor, c.decimals);
        led->setValueOffsets(c.dx, c.dy);
        led->setValue(c.value);
        // Removes the literal text that the previous case left on the planes.
        Clear();
        led->redraw(drawmode::kPart);
        Planes drawn = Snapshot();
        // Two blank pictures would also compare equal, so make sure that something was drawn.
        EXPECT_FALSE(Lit().empty()) << c.text;
        EXPECT_EQ(drawn, LiteralText(c.atX, c.atY, 12, c.text)) << c.text;
    }
}

TEST_F(WidgetTest, LedShowsItsValueOnlyWhenRedrawn) {
    LetterGlyphTable glyphs = kLetterGlyphs;
    BitmapFont font(ctx, glyphs.data(), kLetterGlyphCount);
    auto led = Make<Led>();
    led->setLetterFont(&font);
    led->init(kFace.bytes.data(), 10, 27, 15, 5, "Height");

    // Never set: face and caption only.
    led->redraw(drawmode::kWhole);
    Planes faceOnly = Snapshot();
    Clear();
    ctx.SelectBasePage();
    PutImage(ctx, kFace.bytes.data(), 10, 27, 0);
    // The caption stands 3 columns right of the face's corner and 15 rows above it: 10 + 3 = 13,
    // 27 - 15 = 12.
    DrawBitmapText(font, "Height", 13, 12);
    EXPECT_EQ(faceOnly, Snapshot());

    // Setting a value changes state only; the planes stay as they were until the next redraw.
    led->setValue(42);
    EXPECT_EQ(Snapshot(), faceOnly);
    led->redraw(drawmode::kPart);
    EXPECT_NE(Snapshot(), faceOnly);
    Planes withNumber = Snapshot();

    // Mode 0 with a value draws the number over the face as well.
    Clear();
    // Starting from blank planes, one whole redraw must equal the earlier face redraw followed by
    // a part redraw.
    led->redraw(drawmode::kWhole);
    EXPECT_EQ(Snapshot(), withNumber);

    // A disabled read-out keeps its number off the face.
    led->enabled = 0;
    // The value 42 is still held here, so only the enabled flag can keep the number away.
    Clear();
    led->redraw(drawmode::kWhole);
    EXPECT_EQ(Snapshot(), faceOnly);
}

TEST_F(WidgetTest, RadioItemRectangles) {
    struct Case {
        int16_t orientation;
        int16_t item;
        std::array<int16_t, 4> rect;
    };
    // An item's anchor is the group's anchor plus 15 per index along the orientation; the margins
    // then spread left 3, up 2, right 12 and down 22. Row item 2 is anchored at 464 + 30 = 494,
    // giving columns 491 to 506. Column item 2 is anchored at 89 + 30 = 119, giving rows 117 to
    // 141.
    const Case cases[] = {
        {orientation::kRow, 2, {491, 87, 506, 111}},
        {orientation::kRow, 0, {461, 87, 476, 111}},
        {orientation::kColumn, 2, {461, 117, 476, 141}},
        {7, 3, {461, 87, 476, 111}},  // neither row nor column: every item at the anchor
    };
    for (const Case& c : cases) {
        auto group = Make<RadioGroup>();
        group->createItems(464, 89, 5, 0);
        group->setMargins(3, 2, 12, 22);
        group->layout(kLit.bytes.data(), kRing.bytes.data(), 15, c.orientation, -1, 10);
        const RadioItem& item = *group->items[c.item];
        EXPECT_EQ((std::array{item.x1, item.y1, item.x2, item.y2}), c.rect) << c.item;
        // The group's own rectangle ends one pixel past its anchor and does not enclose the items,
        // so a hit has to be looked for in the items' rectangles.
        EXPECT_EQ((std::array{group->x1, group->y1, group->x2, group->y2}),
                  (std::array<int16_t, 4>{464, 89, 465, 90}));
    }
}

// Five marks in a row from (20, 30), 15 columns apart, with item 1 selected at the start.
class RadioTest : public WidgetTest {
  protected:
    RadioTest() {
        group->createItems(20, 30, 5, 1);
        group->setMargins(3, 2, 12, 22);
        group->layout(kLit.bytes.data(), kRing.bytes.data(), 15, orientation::kRow, -1, 10);
    }

    // The mark of item i as drawn at its anchor.
    static Pixels Mark(int i, bool lit) {
        // A lit mark fills its 8 x 8 square. The ring's inside is colour 0, which Lit does not
        // count, so only its border is expected.
        Pixels p;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                if (lit || x == 0 || y == 0 || x == 7 || y == 7)
                    p.insert({20 + 15 * i + x, 30 + y});
            }
        }
        return p;
    }

    // Initialised before the constructor body runs and after the base fixture is built, so Make
    // can already use the machine and the context.
    std::unique_ptr<RadioGroup> group = Make<RadioGroup>();
};

TEST_F(RadioTest, ASelectionRedrawsExactlyTwoMarks) {
    group->redraw(drawmode::kPart);
    Pixels all;
    // The marks are 8 wide at a pitch of 15, so they cannot overlap and merging the sets loses no
    // pixel.
    for (int i = 0; i < 5; ++i) all.merge(Mark(i, i == 1));
    EXPECT_EQ(Lit(), all);

    // With the planes blank, any mark found after the mode 2 redraw must have been drawn by that
    // redraw.
    Clear();
    group->select(3);
    EXPECT_EQ(Lit(), Pixels{});  // select draws nothing
    group->redraw(2);
    Pixels two = Mark(1, false);
    two.merge(Mark(3, true));
    EXPECT_EQ(Lit(), two);
    EXPECT_EQ(group->previous, 1);

    Clear();
    // Item 1 is no longer part of the repaint, and mark 3 must end as the filled square although
    // it is both the old and the new choice.
    group->select(3);  // the same item again stays marked
    group->redraw(2);
    EXPECT_EQ(Lit(), Mark(3, true));
}

TEST_F(RadioTest, NothingWithoutBothMarks) {
    // The constructor had already supplied both marks, so a null here replaces the stored ring.
    // This differs from Led::init, where a null face keeps the old one.
    group->layout(kLit.bytes.data(), nullptr, 15, orientation::kRow, -1, 10);
    for (int mode : {0, 1, 2}) group->redraw(static_cast<int16_t>(mode));
    EXPECT_EQ(Lit(), Pixels{});
}

TEST_F(RadioTest, WholeGroupWithTitleAndLabels) {
    LetterGlyphTable glyphs = kLetterGlyphs;
    BitmapFont font(ctx, glyphs.data(), kLetterGlyphCount);
    group->setLetterFont(&font);
    group->setTitle("Control", -4, -19, 6, 0);
    group->items[0]->setLabel("Slow", 6, 0);
    group->redraw(drawmode::kWhole);
    Planes whole = Snapshot();

    Clear();
    ctx.SelectBasePage();
    SetBitmapFontColours(font, 6, 0);
    // The title's offsets count from the group's anchor: 20 - 4 = 16 and 30 - 19 = 11.
    DrawBitmapText(font, "Control", 16, 11);
    for (int i = 0; i < 5; ++i)
        PutImage(ctx, i == 1 ? kLit.bytes.data() : kRing.bytes.data(),
                 static_cast<int16_t>(20 + 15 * i), 30, 0);
    m.bgi.settextstyle(2, platform::bgi::HORIZ_DIR, 4);
    // The label takes its offsets (-1, 10) from the last two arguments of layout, relative to its
    // item's anchor: 20 - 1 = 19, 30 + 10 = 40. Only item 0 was given a label, so no other text is
    // expected.
    ctx.DrawTextBox(19, 40, 6, "%s", "Slow");
    EXPECT_EQ(whole, Snapshot());
}

// The raised, sunken and flat looks of a text button, on a colour-2 ground so
// that its black outline shows.
class TextButtonTest : public WidgetTest {
  protected:
    // The ground extends well past the button, which covers (100, 20) to (139, 35), and past its
    // outline one pixel further out.
    TextButtonTest() {
        for (int y = 0; y < 60; ++y) {
            for (int x = 80; x < 180; ++x) SetPixel(x, y, 2);
        }
        button->place(100, 20, 40, 16, buttonkind::kClick);
        // Must come before setColours, because setting a label text puts the face and shade
        // colours back to the context's defaults.
        button->setLabel("OK", 5, 1);
        button->setColours(0, 7, 8, 15);
    }
    // Label pixels: colour 0 strictly inside the button.
    Pixels Label() const { return OfColour(0, 101, 21, 138, 34); }

    std::unique_ptr<TextButton> button = Make<TextButton>();
};

TEST_F(TextButtonTest, DisabledIsFlatAndEnablingRaisesItAgain) {
    button->redraw(drawmode::kUp);
    Pixels upLabel = Label();
    EXPECT_FALSE(upLabel.empty());
    EXPECT_EQ(Pixel(100, 20), 15);  // highlight top left
    EXPECT_EQ(Pixel(139, 35), 8);   // shadow bottom right
    EXPECT_EQ(Pixel(138, 22), 8);   // second shadow column
    EXPECT_EQ(Pixel(102, 33), 7);   // face
    EXPECT_EQ(Pixel(99, 19), 0);    // outline
    EXPECT_EQ(Pixel(140, 36), 0);

    // No redraw call follows: disable paints the flat look itself, with face and edges all in the
    // shade colour 8.
    button->disable();
    EXPECT_EQ(button->enabled, 0);
    EXPECT_EQ(button->pressed, 0);
    EXPECT_EQ(Pixel(100, 20), 8);
    EXPECT_EQ(Pixel(102, 33), 8);
    EXPECT_EQ(Pixel(139, 35), 8);
    EXPECT_EQ(Pixel(99, 19), 0);
    EXPECT_EQ(Label(), upLabel);  // not offset

    // Likewise repaints at once, and in the up look.
    button->enable();
    EXPECT_EQ(button->enabled, 1);
    EXPECT_EQ(Pixel(100, 20), 15);
    EXPECT_EQ(Pixel(102, 33), 7);
    EXPECT_EQ(Label(), upLabel);
}

TEST_F(TextButtonTest, DownShiftsTheLabelAndOutlinesOnlyALatch) {
    button->redraw(drawmode::kUp);
    Pixels upLabel = Label();
    button->redraw(drawmode::kDown);
    EXPECT_EQ(button->pressed, 1);
    Pixels shifted;
    // The sunken look moves the label one column right and two rows down, so the whole set of
    // pixels is compared after that shift.
    for (auto [x, y] : upLabel) shifted.insert({x + 1, y + 2});
    EXPECT_EQ(Label(), shifted);
    EXPECT_EQ(Pixel(100, 20), 8);  // sunken: shade top and left
    EXPECT_EQ(Pixel(139, 35), 7);
    EXPECT_EQ(Pixel(99, 19), 0);  // the up look's outline, not drawn again

    // Paints the top outline row back to the ground colour, so that an outline drawn by the next
    // redraw can be told from the old one.
    for (int x = 99; x <= 140; ++x) SetPixel(x, 19, 2);
    button->redraw(drawmode::kDown);
    EXPECT_EQ(Pixel(120, 19), 2);  // click kind: no outline
    // The kind is consulted at each redraw, so changing the field is enough. A latch that is down
    // gets its outline in the shade colour 8.
    button->kind = buttonkind::kLatch;
    button->redraw(drawmode::kDown);
    EXPECT_EQ(Pixel(120, 19), 8);
}

TEST_F(TextButtonTest, LongLabelIsCut) {
    std::string longText(70, 'W');
    button->setLabel(longText.c_str(), 5, 1);
    EXPECT_EQ(std::strlen(button->label), 49u);
    // The fixture set 7 and 8 through setColours; the new label text has replaced them with the 6
    // and 5 that PanelScreen gave to SetWidgetColours.
    EXPECT_EQ(button->faceColour, 6);  // the defaults the context holds
    EXPECT_EQ(button->shadeColour, 5);
    button->setLabel(nullptr, 2, 3);  // offsets only
    EXPECT_EQ(std::strlen(button->label), 49u);
    EXPECT_EQ(button->labelDx, 2);
}

TEST_F(WidgetTest, ImageButtonLooks) {
    auto button = Make<ImageButton>();
    button->place(200, 40, 16, 16, buttonkind::kLatch);
    button->setImages(kUp.bytes.data(), kDown.bytes.data(), nullptr);
    struct Case {
        int16_t mode;
        int inside;
        int outline;
        int16_t pressed;
    };
    // The cases share one button and their order matters. The disabled look has no image of its
    // own, so the inside keeps the down image's 4 and pressed stays 1 from the case before, while
    // the outline does change from 8 to 0.
    const Case cases[] = {{drawmode::kUp, 3, 0, 0},
                          {drawmode::kDown, 4, 8, 1},
                          {drawmode::kDisabled, 4, 0, 1}};  // no disabled image: the face stays
    for (const Case& c : cases) {
        button->redraw(c.mode);
        EXPECT_EQ(Pixel(207, 47), c.inside) << c.mode;
        // The outline lies one pixel outside the 16 x 16 image, with corners at (200 - 1, 40 - 1)
        // and (200 + 16, 40 + 16).
        EXPECT_EQ(Pixel(199, 39), c.outline) << c.mode;
        EXPECT_EQ(Pixel(216, 56), c.outline) << c.mode;
        EXPECT_EQ(button->pressed, c.pressed) << c.mode;
    }
}

TEST_F(WidgetTest, NotShownDrawsNothingInAnyMode) {
    LetterGlyphTable glyphs = kLetterGlyphs;
    BitmapFont font(ctx, glyphs.data(), kLetterGlyphCount);
    // Eight characters and the terminator, matching the length of 8 given to setTarget.
    char buffer[9] = "ABC";
    auto text = Make<TextButton>();
    text->place(10, 10, 40, 16, buttonkind::kHold);
    text->setLabel("OK", 5, 1);
    auto image = Make<ImageButton>();
    image->place(60, 10, 16, 16, buttonkind::kHold);
    image->setImages(kUp.bytes.data(), kDown.bytes.data(), kGrey.bytes.data());
    auto led = Make<Led>();
    led->init(kFace.bytes.data(), 100, 30, 15, 5, "Zoom");
    led->setValue(5);
    auto radio = Make<RadioGroup>();
    radio->createItems(200, 30, 3, 0);
    radio->layout(kLit.bytes.data(), kRing.bytes.data(), 15, orientation::kRow, 0, 10);
    radio->setTitle("Speed", 0, -15, 6, 0);
    auto prompt = Make<Prompt>();
    prompt->setRect(300, 30, 400, 42);
    prompt->setTarget(buffer, 8);
    Control* widgets[] = {text.get(), image.get(), led.get(), radio.get(), prompt.get()};
    for (Control* w : widgets) {
        w->setLetterFont(&font);
        w->setShown(0);
        // The planes are examined only after all of this, so the setup calls above must not draw
        // either.
        for (int mode : {0, 1, 2, 3, 4, 0x12, 0x22, 0x4A}) w->redraw(static_cast<int16_t>(mode));
    }
    prompt->focus();
    // As the first character after focus, it replaces "ABC" instead of being appended.
    prompt->key('x');
    // Disabling paints by itself on a visible button, so this path has to respect the shown flag
    // too.
    text->disable();
    EXPECT_EQ(Lit(kBase, 144), Pixels{});
    EXPECT_EQ(Lit(kPage0, 336), Pixels{});
    EXPECT_EQ(Lit(kPage1, 336), Pixels{});
    EXPECT_STREQ(buffer, "x");  // the state still changes
}

TEST_F(WidgetTest, BothPagesDrawsTheSameOnEachPage) {
    // A button of the help window: window 2 in the scene, on both pages.
    auto button = Make<ImageButton>();
    button->setPageFlags(1, 1);
    button->window = 2;
    button->place(30, 40, 16, 16, buttonkind::kClick);
    button->setImages(kUp.bytes.data(), kDown.bytes.data(), nullptr);
    button->redraw(drawmode::kUp);
    // Two empty pages would pass this as well; the pixel checks below prove that the button is
    // there.
    EXPECT_EQ(Lit(kPage0, 336), Lit(kPage1, 336));
    EXPECT_EQ(Pixel(34 + 7, 50 + 7, kPage0), 3);  // window origin (4, 10)
    EXPECT_EQ(Pixel(33, 49, kPage1), 0);          // the outline, shifted by no page offset
    EXPECT_EQ(Lit(kBase, 144), Pixels{});
    // Drawing on both pages through window 2 has to leave the caller's active page and window
    // selected.
    EXPECT_EQ(ctx.activePage(), 0);
    EXPECT_EQ(ctx.currentWindow(), 0);
    // The offset follows the active page: 144 rows while page 0 is active, 0 after the flip. At 80
    // bytes a row, 144 rows are 11520 bytes, which is kPage0.
    EXPECT_EQ(button->pageRowOffset(), 144);
    ctx.FlipActivePage();
    EXPECT_EQ(button->pageRowOffset(), 0);
}

class PromptTest : public WidgetTest {
  protected:
    PromptTest() {
        prompt->setRect(20, 70, 219, 81);
        // The prompt edits this buffer in place, so it needs room for 8 characters plus the
        // terminator.
        prompt->setTarget(target, 8);
        prompt->setCursor(11, 4, 1);
        // Active text is 10, while inactive text and the cursor are both 2; tests that look for
        // colour 2 must keep the two apart by row.
        prompt->setColours(10, 2, 2, 0);
    }
    char target[9] = "ABCDEFGH";
    std::unique_ptr<Prompt> prompt = Make<Prompt>();
};

TEST_F(PromptTest, KeysEditTheText) {
    prompt->focus();
    EXPECT_STREQ(prompt->text, "ABCDEFGH");
    struct Step {
        int16_t key;
        int16_t result;
        const char* text;
    };
    // The steps build on each other in one focus. Result 2 means editing goes on, 1 confirmed and
    // 0 cancelled. "x1234567" already has the full 8 characters, so '8' changes nothing yet still
    // returns 2. Cancelling does not bring back "ABCDEFGH"; the edited text stays.
    const Step steps[] = {
        {'x', 2, "x"},  // the first character replaces the whole text
        {'1', 2, "x1"},         {'2', 2, "x12"},        {'3', 2, "x123"},
        {'4', 2, "x1234"},      {'5', 2, "x12345"},     {'6', 2, "x123456"},
        {'7', 2, "x1234567"},   {'8', 2, "x1234567"},    // full: ignored
        {0x0e08, 2, "x123456"},                          // backspace
        {0x4be0, 2, "x12345"},                           // the separate cursor-left key
        {'Z', 2, "x12345Z"},    {0x1c0d, 1, "x12345Z"},  // ENTER confirms
        {0x011b, 0, "x12345Z"},                          // ESC cancels
    };
    for (const Step& s : steps) {
        EXPECT_EQ(prompt->key(s.key), s.result) << s.text;
        EXPECT_STREQ(prompt->text, s.text);
        // The owner's buffer follows every key at once and does not wait for ENTER.
        EXPECT_STREQ(target, s.text);
    }
}

TEST_F(PromptTest, BackspaceOnAnEmptyFieldAndReplaceAfterRefocus) {
    prompt->focus();
    // Ten presses on eight characters, so the last two meet an empty field.
    for (int i = 0; i < 10; ++i) prompt->key(0x0e08);
    EXPECT_STREQ(target, "");
    prompt->key(0x4b00);  // cursor left on an empty field: nothing
    EXPECT_STREQ(target, "");
    prompt->key('a');
    prompt->key('b');
    EXPECT_STREQ(target, "ab");
    prompt->unfocus();
    prompt->focus();
    prompt->key('c');  // new focus: replace again
    EXPECT_STREQ(target, "c");
}

TEST_F(PromptTest, FocusLoadsAtMostMaxLength) {
    char longTarget[80];
    // 79 characters and a terminator, longer than the prompt can hold. The requested limit of 100
    // is cut to kMaxLength, focus loads 60 characters, and the first edit writes the shortened
    // text back over the longer string.
    std::memset(longTarget, 'q', sizeof longTarget - 1);
    longTarget[79] = '\0';
    prompt->setTarget(longTarget, 100);
    EXPECT_EQ(prompt->maxLength, Prompt::kMaxLength);
    prompt->focus();
    EXPECT_EQ(std::strlen(prompt->text), 60u);
    prompt->key(0x0e08);
    EXPECT_EQ(std::strlen(longTarget), 59u);
}

TEST_F(PromptTest, FocusLookBlinkAndUnfocusLook) {
    prompt->focus();
    EXPECT_EQ(OfColour(10, 20, 70, 219, 81).empty(), false);  // text in the active colour
    // Kept for the whole test, since the same spot is examined with the cursor on, off and after
    // the focus is gone.
    int16_t cx = prompt->cursorX;
    EXPECT_GT(cx, 20);
    EXPECT_EQ(prompt->cursorOn, 1);
    EXPECT_EQ(Pixel(cx + 2, 81), 2);  // underline in the cursor colour

    prompt->blink();  // no time passed: no toggle
    EXPECT_EQ(prompt->cursorOn, 1);
    // Lets enough virtual time pass for one toggle; calling blink alone is not enough, as the
    // check above shows.
    m.Sleep(120'000);
    prompt->blink();
    EXPECT_EQ(prompt->cursorOn, 0);
    EXPECT_EQ(Pixel(cx + 2, 81), 0);
    m.Sleep(120'000);
    prompt->blink();
    EXPECT_EQ(prompt->cursorOn, 1);
    EXPECT_EQ(Pixel(cx + 2, 81), 2);

    prompt->unfocus();
    // The cursor was on when the focus went, so unfocus itself has to erase the underline.
    EXPECT_EQ(Pixel(cx + 2, 81), 0);
    EXPECT_TRUE(OfColour(10, 20, 70, 219, 81).empty());
    // Stops at row 80 to leave out the underline's row, because the cursor has the same colour as
    // inactive text.
    EXPECT_FALSE(OfColour(2, 20, 70, 219, 80).empty());  // text in the inactive colour
    m.Sleep(120'000);
    prompt->blink();  // stopped
    EXPECT_EQ(prompt->cursorOn, 0);
}

TEST_F(PromptTest, ChangedTextErasesTheOldText) {
    prompt->focus();
    prompt->key('W');
    prompt->key('W');
    prompt->key('W');
    // Keeps the picture of the longer text, so the test can show that the two deletions changed
    // the screen.
    Planes three = Snapshot();
    prompt->key(0x0e08);
    prompt->key(0x0e08);
    Planes one = Snapshot();
    EXPECT_NE(one, three);
    // Blank planes make the refocused "W" a reference without any remains of the deleted letters.
    Clear();
    prompt->unfocus();
    prompt->focus();  // draws "W" afresh, in the focus look
    prompt->blink();
    Pixels fresh = OfColour(10, 20, 70, 219, 80);
    // OfColour reads the live planes, so the saved picture has to be put back first. Leftovers of
    // the second or third "W" would show as extra pixels of colour 10.
    Restore(one);
    EXPECT_EQ(OfColour(10, 20, 70, 219, 80), fresh);
}

}  // namespace
}  // namespace vertexa
