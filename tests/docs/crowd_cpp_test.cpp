// Runs the crowd of the "threads and UpdateAll" guide on kxtool's sample, as a vertex and as a
// skeletal model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "crowd_cpp.h"
#include "graphics/track.h"
#include "server/server.h"
#include "support/scratch_dir.h"

namespace {

using kx::graphics::Server;

class GuideCrowd : public testing::TestWithParam<const char*> {};

TEST_P(GuideCrowd, EveryStateAdvancesOnceAndGivesItsOwnMeshState) {
    kx::test::TestFolder folder;
    const std::string sample =
        std::string(KX_TOOL) + " sample '" + folder.Path("sample") + "' > /dev/null";
    ASSERT_EQ(std::system(sample.c_str()), 0);
    ASSERT_TRUE(Server::Initialize());
    {
        const uint32_t id = Server::Load(folder.Path(std::string("sample/") + GetParam()));
        ASSERT_NE(id, 0u);
        auto crowd = kx::example::MakeCrowd(id, 6);
        ASSERT_EQ(crowd.size(), 6u);
        const auto meshes = kx::example::AdvanceCrowd(crowd, 0.25f);
        ASSERT_EQ(meshes.size(), crowd.size());
        for (size_t i = 0; i < crowd.size(); ++i) {
            ASSERT_NE(meshes[i], nullptr);
            // The mesh state is the state's own, which its next update hands out again.
            EXPECT_EQ(meshes[i], crowd[i]->Update(0.0f)) << "state " << i;
            EXPECT_FLOAT_EQ(crowd[i]->idleTrack->elapsedTime, 0.1f * float(i) + 0.25f) << i;
        }
    }
    Server::Destroy();
}

INSTANTIATE_TEST_SUITE_P(Sample, GuideCrowd, testing::Values("hero.kv1", "hero.km3"));

}  // namespace
