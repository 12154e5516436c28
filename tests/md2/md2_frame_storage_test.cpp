// The key frames an MD2 load carves from one block: a model they were moved into outlives the
// MD2 model and every copy, and a frame that grows later leaves its neighbours alone (ASan
// reports storage used after it was freed or written past its end).
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "md2/export.h"
#include "md2/md2.h"
#include "support/md2_file.h"
#include "support/scratch_dir.h"
#include "vertex/vertex_model.h"

namespace {

using kx::graphics::FrameVertex;
using kx::graphics::VertexModel;
using kx::md2::Export;
using kx::md2::Md2;

std::vector<float> Floats(const VertexModel& model) {
    std::vector<float> out;
    for (const auto& frame : model.frames) {
        for (const FrameVertex& v : frame.vertices)
            out.insert(out.end(), {v.position.x, v.position.y, v.position.z, v.normal.x});
    }
    return out;
}

TEST(Md2FrameStorage, MovedFramesOutliveTheirModelAndCopies) {
    const std::string path =
        kx::test::WriteTempFile("frames.md2", kx::test::BuildMd2(kx::test::SmallMd2()));
    std::unique_ptr<Md2> kept(Md2::Load(path)), given(Md2::Load(path));
    ASSERT_TRUE(kept && given);
    std::unique_ptr<VertexModel> copied(Export::ToVertexModel(kept.get()));
    kept.reset();
    std::unique_ptr<VertexModel> moved(Export::ToVertexModel(std::move(*given)));
    given.reset();
    ASSERT_TRUE(copied && moved);
    const std::vector<float> expected = Floats(*copied);
    ASSERT_EQ(expected.size(), 2u * 3u * 4u);
    EXPECT_EQ(Floats(*moved), expected);

    // Growing frame 0 and then dropping the model it came from leaves frame 1 and the copy whole.
    const FrameVertex extra{{9.0f, 9.0f, 9.0f}, {0.0f, 0.0f, 1.0f}};
    moved->frames[0].vertices.push_back(extra);
    moved->frames[0].vertices.pop_back();
    auto frameOne = std::move(moved->frames[1].vertices);
    moved.reset();
    ASSERT_EQ(frameOne.size(), 3u);
    EXPECT_EQ(frameOne[2].position.x, expected[4 * 5]);
    EXPECT_EQ(Floats(*copied), expected);
}

}  // namespace
