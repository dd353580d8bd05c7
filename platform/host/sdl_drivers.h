// Starting SDL's video and audio on drivers that reach the user: a display
// driver (never SDL's invisible offscreen one) and a sound server or sound
// devices, quietly where there are none. Also the question whether SDL's
// accelerated renderer runs on a hardware GPU here. Only the SDL host calls
// these; the header keeps SDL out of everyone else's include path.
#pragma once

#include <string>

namespace platform::host {

// Starts SDL's video. A driver named in SDL_VIDEODRIVER is used as it is;
// otherwise X11, Wayland (only when WAYLAND_DISPLAY names a session: its
// probe prints to stderr without one) and the console are tried. Without any,
// *error says what was tried, naming the displays DISPLAY and WAYLAND_DISPLAY
// give, and points to --headless.
bool InitVideo(std::string* error);

// Whether SDL's accelerated renderer runs on a GPU (an OpenGL renderer on a
// software rasteriser does not count), asked in a child process before this
// one starts its own video, so that what a driver starts for the probe (a
// rasteriser's thread pool, a shader cache thread) ends with the child.
// Without a GPU device there is nothing to ask; on X11 the answer is kept on
// the display for later runs.
bool HardwareRenderer();

// Starts SDL's audio: a driver named in SDL_AUDIODRIVER as it is; otherwise
// the sound servers, then ALSA only where there are sound devices (without
// them the ALSA library prints its failures to stderr). False: no sound.
bool InitAudio();

}  // namespace platform::host
