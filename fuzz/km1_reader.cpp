// Any byte string given to the skeletal mesh reader either fails cleanly or yields a mesh whose
// every index the draw and skinning code follow lies in range, and whose saved copy is the
// input itself up to its last read byte. Weights that did not sum to 1 are saved divided by
// their sum, and a weighted vertex is listed by its heaviest bone alone, so there the copy saved
// without weights is the input up to the weights section, and the copy saves again as itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "skeletal/skeletal_mesh.h"
#include "support/kv1_file.h"
#include "support/scratch_dir.h"

namespace {

using kx::graphics::SkeletalMesh;

// Texture entries name images relative to the current folder: "skin.bmp" is a 2 x 1 image.
void PrepareFolder() {
    static const bool ready = [] {
        std::filesystem::current_path(kx::test::TempDir());
        kx::test::WriteTinyBmp(kx::test::TempPath("skin.bmp"));
        return true;
    }();
    (void)ready;
}

// Sums what the render pass and the skinning read, so that an index out of range trips ASan.
float Touch(const SkeletalMesh& mesh) {
    float sum = 0.0f;
    for (const auto& group : mesh.textureGroups) {
        const bool textured = group.textureIndex != -1;
        if (textured)
            sum += static_cast<float>(mesh.textures[static_cast<size_t>(group.textureIndex)].width);
        for (const auto& m : group.materialGroups) {
            sum += mesh.materials[static_cast<size_t>(m.materialIndex)].color.x;
            for (int32_t f : m.faceIndices) {
                const auto& face = mesh.faces[static_cast<size_t>(f)];
                for (int k = 0; k < 3; ++k) {
                    sum += mesh.positions[static_cast<size_t>(face.vertex[k])].x;
                    sum += mesh.normals[static_cast<size_t>(face.normal[k])].y;
                }
                if (textured)
                    sum += face.mappings.at(0).uv[0].x;
            }
        }
    }
    for (const auto& bone : mesh.bones) {
        for (int32_t v : bone.vertices) {
            sum += mesh.positions[static_cast<size_t>(v)].z;
            for (int32_t n : mesh.vertexNormalLists[static_cast<size_t>(v)])
                sum += mesh.normals[static_cast<size_t>(n)].z;
        }
    }
    for (const auto& in : mesh.influences) {
        for (int k = 0; k < in.count; ++k)
            sum += in.weight[k] *
                   static_cast<float>(mesh.bones[static_cast<size_t>(in.bone[k])].boneID);
    }
    return sum;
}

bool SameStart(const std::vector<uint8_t>& copy, const uint8_t* data, size_t size) {
    return copy.size() <= size && std::memcmp(copy.data(), data, copy.size()) == 0;
}

// The bytes of the mesh without its weights: the base layout alone.
std::vector<uint8_t> RigidBytes(SkeletalMesh& mesh) {
    std::vector<kx::graphics::VertexInfluences> influences;
    influences.swap(mesh.influences);
    const bool saved = SkeletalMesh::Save("rigid.km1", &mesh);
    influences.swap(mesh.influences);
    if (!saved)
        std::abort();
    return kx::test::ReadFileBytes("rigid.km1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PrepareFolder();
    kx::test::WriteTempFile("input.km1", data, size);
    std::unique_ptr<SkeletalMesh> mesh(SkeletalMesh::Load("input.km1", 0));
    if (!mesh)
        return 0;
    volatile float sink = Touch(*mesh);
    (void)sink;
    if (!SkeletalMesh::Save("copy.km1", mesh.get()))
        std::abort();
    const std::vector<uint8_t> copy = kx::test::ReadFileBytes("copy.km1");
    if (SameStart(copy, data, size))
        return 0;
    if (mesh->influences.empty() || !SameStart(RigidBytes(*mesh), data, size))
        std::abort();
    std::unique_ptr<SkeletalMesh> again(SkeletalMesh::Load("copy.km1", 0));
    if (!again || !SkeletalMesh::Save("again.km1", again.get()) ||
        kx::test::ReadFileBytes("again.km1") != copy)
        std::abort();
    return 0;
}
