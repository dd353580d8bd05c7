// The whole scene drawn by the program's own scene step, from a fixed start
// time of the virtual clock, in the full-screen layout, compared pixel for
// pixel with a reference picture of the scan-out.
#include <gtest/gtest.h>

#include <string>

#include "ember/scene/fireworks.h"
#include "ember/scene/forest.h"
#include "ember/scene/scene_step.h"
#include "platform/host/picture.h"
#include "platform/host/png_writer.h"
#include "tests/ember/scene/scene_fixture.h"

namespace ember {
namespace {

class ScenePictureTest : public scenetest::SceneFixture {
  protected:
    ~ScenePictureTest() override {
        DestroyGroundField(ground);
        DestroyFireworksShow(show);
        DestroyForest(forest);
    }

    // Scene set-up in the program's order, then both pages get forest and ground.
    void Build() {
        LoadScenePalette(m, palette, true);
        forest = CreateForest(links, 30, 500);
        show = CreateFireworksShow(links);
        ground = CreateGroundField(links);
        ASSERT_TRUE(forest && show && ground);
        ScatterGround(*ground, *forest);
        NewShow(*show);
        for (int page = 0; page < 2; ++page) {
            ctx.FlipActivePage();
            ProjectGround(*ground);
            DrawGround(*ground);
            ProjectForest(*forest);
            DrawForest(*forest);
        }
    }

    // One frame as the program draws it, then the frame delay it waits.
    void Frame() {
        StepScene(*forest, *show, *ground);
        m.runtime.delay(static_cast<unsigned>(settings.frame_delay));
    }

    Forest* forest = nullptr;
    FireworksShow* show = nullptr;
    GroundField* ground = nullptr;
};

TEST_F(ScenePictureTest, FireworksOverTheForestAtTheDefaultSettings) {
    Build();
    for (int frame = 0; frame < 75; ++frame) Frame();
    platform::host::Picture picture;
    platform::host::CapturePicture(m, &picture);
    EXPECT_EQ(platform::host::CompareWithReference(
                  picture, std::string(EMBERFALL_TEST_DATA) + "/scene-default.png"),
              "");
}

}  // namespace
}  // namespace ember
