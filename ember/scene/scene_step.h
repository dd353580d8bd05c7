// One drawn frame of the scene, in the program's order: the hidden page made
// the drawing page, the ground, trees and sparks of its last frame erased, the
// fireworks advanced while they run, everything projected and drawn, and the
// page shown. The program calls it from its frame step and polls its serial
// ports between the stages (`between`), so that no line-status byte is lost in
// a long frame; the scene's picture test and benchmark call it as it is.
// Knows nothing of the frame delay or the panel.
#pragma once

#include "ember/scene/fireworks.h"
#include "ember/scene/forest.h"
#include "vertexa/display/display_context.h"

namespace ember {

template <class Between>
void StepScene(Forest& forest, FireworksShow& show, GroundField& ground, Between&& between) {
    vertexa::DisplayContext& display = show.links.view.display;
    display.FlipActivePage();
    EraseGround(ground);
    EraseForest(forest);
    between();
    EraseShow(show);
    between();
    if (show.links.state.fireworksRunning != 0) AdvanceShow(show);
    between();
    ProjectShow(show);
    between();
    ProjectGround(ground);
    ProjectForest(forest);
    between();
    DrawShow(show);
    between();
    DrawGround(ground);
    DrawForest(forest);
    between();
    display.ResetVgaRegisters();
    display.FlipVisualPage();
    between();
}

inline void StepScene(Forest& forest, FireworksShow& show, GroundField& ground) {
    StepScene(forest, show, ground, [] {});
}

}  // namespace ember
