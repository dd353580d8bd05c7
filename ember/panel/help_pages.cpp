// The nine pages of the help window, 19 lines each. A heading is two spaces, a
// small square (code page 437 byte FEh) with a lamp drawn over it, a space and
// the title, which is drawn again in white.
#include "ember/panel/help_window.h"

namespace ember {

namespace {

// Supplies the text of the help window as constant data: a table of pages, each an array of
// HelpLine records. Small constexpr builders fill the records, so that an entry shows little but
// its words. HelpWindow::DrawText picks a page by its index and turns a record into up to three
// drawing steps: the plain text, a highlighted part of it, and a lamp. The records point to string
// literals, which live as long as the program, so nothing here is freed. The heading mark is a
// macro because joining it to a title needs two literals side by side.
#define EMBER_HELP_MARK "  \xFE "

// Expects text that already begins with the mark, as EMBER_HELP_HEADING passes it. The highlight
// starts at character 4, just after the mark's two spaces, square and space, and is set off by the
// width of that same mark, so the white copy lands on the first one. The length of 23 is a
// ceiling, the size of "Using the Control Panel"; DrawText cuts it to what the text holds, so
// "Exit" gets 4. A longer title would turn white only in its first 23 characters. The lamp is set
// off by two spaces, which puts it on the square.
constexpr HelpLine MakeHeading(const char* text) {
    return {text, 15, 4, 23, EMBER_HELP_MARK, "  "};
}
// The highlight colour of 0 makes DrawText skip the second drawing, so the start, length and
// highlight prefix are not read, and the null lamp prefix makes it skip the lamp. Keep a line to
// 36 characters: at the 8 pixels of the default font they cover x + 9 to x + 296, while a 37th
// would pass x + 301, the last column cleared before a new page is drawn.
constexpr HelpLine Text(const char* text) {
    return {text, 0, 0, 0, "", nullptr};
}
// Takes up a slot like another line, since a line's row on the screen follows from its index in
// the page; leaving one out would move the lines below it up by one row.
constexpr HelpLine Blank() {
    return Text("");
}

}  // namespace

// The mark is joined to the title at compile time.
#define EMBER_HELP_HEADING(title) MakeHeading(EMBER_HELP_MARK title)

// Each page must list exactly kHelpLines entries: one more does not compile, while a missing one
// is filled with zeros and hands DrawText a null text pointer. The order counts too, as the page
// number is the index and some text runs on: the last sentence of page 5 ends on page 6, and page
// 7 sends the reader to the next page. The two lines written out in full on the last page
// highlight 9 characters from position 3, "Emberfall" and "EMBER.INI", behind a prefix of three
// spaces. The extern declaration in the header gives this const table its external linkage.
const HelpPage kHelpPageTable[kHelpPages] = {
    // Page 0.
    {
        EMBER_HELP_HEADING("Using the Control Panel"),
        Text("  Adjust the panel controls with "),
        Text("your mouse by clicking on them with"),
        Text("the LEFT mouse button."),
        Blank(),
        Text("  The currently ACTIVE control may"),
        Text("also be changed using your keyboard"),
        Text("UP, DOWN, LEFT, RIGHT or ENTER keys."),
        Blank(),
        Text("  TAB or SHIFT TAB will make the"),
        Text("next (or previous) control ACTIVE. "),
        Text("Or jump to a control by pressing ALT"),
        Text("plus the underlined letter in the"),
        Text("control's title. For example, press"),
        Text("ALT Z to jump to the Zoom control."),
        Blank(),
        Blank(),
        Text("  Click NEXT or press ALT N to move"),
        Text("on to the next Help page."),
    },
    // Page 1.
    {
        EMBER_HELP_HEADING("Height"),
        Text("  Moves you lower or higher above"),
        Text("the ground, allowing you to view the"),
        Text("scene from different elevations. "),
        Text("Move far above the fireworks, or"),
        Text("even a few feet underground!"),
        Blank(),
        EMBER_HELP_HEADING("Distance"),
        Text("  Moves you closer to or farther"),
        Text("from the center of the scene. Move"),
        Text("in very close then look straight up"),
        Text("for a stunning view under the trees."),
        Blank(),
        EMBER_HELP_HEADING("Pitch"),
        Text("  Tilts your angle of view up or"),
        Text("down. You typically will use this"),
        Text("command after you have moved around"),
        Text("in the scene and wish to adjust the"),
        Text("view for your new position."),
    },
    // Page 2.
    {
        EMBER_HELP_HEADING("Reset"),
        Text("  Returns all controls to the values"),
        Text("they held when the program was first"),
        Text("installed. Use this as a \"Panic"),
        Text("Button\" if you get lost."),
        Blank(),
        EMBER_HELP_HEADING("Zoom"),
        Text("  Zooms the magnification of the"),
        Text("scene from wide to telephoto. This"),
        Text("dramatically changes how much of"),
        Text("the scene you can view from your"),
        Text("current position."),
        Blank(),
        EMBER_HELP_HEADING("Sparks"),
        Text("  Changes the total number of sparks"),
        Text("used in the fireworks. This takes"),
        Text("effect during the pause between"),
        Text("fireworks, so you may not see the"),
        Text("change immediately."),
    },
    // Page 3.
    {
        EMBER_HELP_HEADING("Trees"),
        Text("  Changes the total number of trees"),
        Text("that display in the scene. Adding"),
        Text("trees slows down the animation, so"),
        Text("don't add too many if you are not"),
        Text("using a fast computer."),
        Blank(),
        EMBER_HELP_HEADING("Ground"),
        Text("  Changes the amount of ground"),
        Text("detail that displays at the base of"),
        Text("each visible tree. Note that the"),
        Text("panel will indicate the total points"),
        Text("times the number of visible trees."),
        Blank(),
        EMBER_HELP_HEADING("Brightness"),
        Text("  Changes the overall brightness of"),
        Text("the animation and control panel"),
        Text("colors. Adjust this to compensate"),
        Text("for the brightness of your monitor."),
    },
    // Page 4.
    {
        EMBER_HELP_HEADING("Control Panel"),
        Text("  Adjusts the sensitivity of the"),
        Text("panel controls, from very slow to"),
        Text("very fast."),
        Blank(),
        EMBER_HELP_HEADING("Help "),
        Text("  Press the Help button or the F1"),
        Text("key to display this help window. "),
        Text("Then use PGUP, PGDN, or ALT N, ALT V"),
        Text("to turn from one help page to the"),
        Text("next."),
        Blank(),
        EMBER_HELP_HEADING("View"),
        Text("  Alternates the current view"),
        Text("between full-screen or this control"),
        Text("panel view. You may also press the"),
        Text("SPACE BAR at any time to change the"),
        Text("view."),
        Blank(),
    },
    // Page 5.
    {
        EMBER_HELP_HEADING("Exit"),
        Text("  Exits the program. You may also"),
        Text("exit by pressing ESC to remove this"),
        Text("window, then ESC or ALT X to exit"),
        Text("the program."),
        Blank(),
        Blank(),
        EMBER_HELP_HEADING("The INI file"),
        Text("  When you exit the program, all of"),
        Text("your current settings will be saved"),
        Text("in a file called EMBER.INI. The"),
        Text("file will be located in the same"),
        Text("directory as the main program."),
        Blank(),
        Text("  EMBER.INI is a standard DOS text"),
        Text("file, so you may easily edit it if"),
        Text("you wish to change the settings"),
        Text("manually. Each setting is explained"),
        Text("with an accompanying comment to help"),
    },
    // Page 6.
    {
        Text("you enter appropriate values. If the"),
        Text("file is erased, it will be recreated"),
        Text("the next time you run the program."),
        Blank(),
        Blank(),
        EMBER_HELP_HEADING("Command Line Options"),
        Text("  To skip the display of the opening"),
        Text("title credits, start the program"),
        Text("with the option: -T0 (zero). Use -T1"),
        Text("to turn the display back on."),
        Blank(),
        Text("  Use -M1 to cause the program to"),
        Text("exit when mouse movement is detected"),
        Text("or use -M0 (zero) to disable."),
        Blank(),
        Text("  Use -P1 to cause the program to"),
        Text("exit when any COM port activity is"),
        Text("detected, or use -P0 (zero) to"),
        Text("disable."),
    },
    // Page 7: About.
    {
        Blank(),
        EMBER_HELP_HEADING("About Emberfall"),
        Text("  Emberfall draws its scene with"),
        Text("Vertexa++, a 3D class library of"),
        Text("fixed-point arithmetic, a viewer"),
        Text("with perspective projection, VGA"),
        Text("plane drawing and panel widgets."),
        Blank(),
        Text("  Each frame is drawn on a hidden"),
        Text("page and then shown, so that the"),
        Text("picture never flickers."),
        Blank(),
        Blank(),
        Blank(),
        Text("  Problems and suggestions are"),
        Text("welcome: the next page tells you"),
        Text("where to report them. Press NEXT,"),
        Text("PGDN or ALT N to turn to it."),
        Blank(),
    },
    // Page 8: Contact, centred.
    {
        Blank(),
        Blank(),
        {"   Emberfall is an open project.", 3, 3, 9, "   ", nullptr},
        Text("   Report a problem or ask for a"),
        Text("    new feature on the project's"),
        Text("         own issue tracker."),
        Blank(),
        Text("    Please say what you did and"),
        Text("   what you saw, and attach your"),
        {"   EMBER.INI file to the report.", 10, 3, 9, "   ", nullptr},
        Text("   The README file of the project"),
        Text("    tells where the tracker is."),
        Blank(),
        Blank(),
        Blank(),
        Text("     Press ESC or select the Ok"),
        Text("  button to leave the help window."),
        Blank(),
        Blank(),
    },
};

#undef EMBER_HELP_HEADING
#undef EMBER_HELP_MARK

}  // namespace ember
