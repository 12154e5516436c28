#include "import/mesh_builder.h"

#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace kx::import {

math::V3 DiffuseColor(const aiMaterial& material) {
    aiColor4D color(1, 1, 1, 1);
    if (material.Get(AI_MATKEY_BASE_COLOR, color) != AI_SUCCESS)
        material.Get(AI_MATKEY_COLOR_DIFFUSE, color);
    return math::V3(color.r, color.g, color.b);
}

bool IsSkeletonStandIn(const aiScene& scene, const aiMesh& mesh) {
    aiString name;
    return mesh.mMaterialIndex < scene.mNumMaterials &&
           scene.mMaterials[mesh.mMaterialIndex]->Get(AI_MATKEY_NAME, name) == AI_SUCCESS &&
           std::string(name.C_Str()) == kSkeletonStandInMaterial;
}

namespace {

struct BoneWeight {
    int bone;
    double weight;
    const Influence* source;
};

// The vertex's pulls per bone, heaviest first, ties to the lower bone index; a joint named twice
// adds up.
std::vector<BoneWeight> ByWeight(const std::vector<Influence>& influences,
                                 const Skeleton& skeleton) {
    std::vector<BoneWeight> pulls;
    for (const Influence& influence : influences) {
        const int bone = skeleton.BoneOf(influence.joint);
        const auto same = std::find_if(pulls.begin(), pulls.end(),
                                       [&](const BoneWeight& p) { return p.bone == bone; });
        if (same != pulls.end())
            same->weight += influence.weight;
        else
            pulls.push_back({bone, influence.weight, &influence});
    }
    std::sort(pulls.begin(), pulls.end(), [](const BoneWeight& a, const BoneWeight& b) {
        return a.weight > b.weight || (a.weight == b.weight && a.bone < b.bone);
    });
    return pulls;
}

// At most four pulls, the smallest dropped, the rest scaled to sum 1.
graphics::VertexInfluences Weights(const std::vector<BoneWeight>& pulls, int ownBone) {
    graphics::VertexInfluences out;
    if (pulls.empty()) {
        out.count = 1;
        out.bone[0] = ownBone;
        out.weight[0] = 1.0f;
        return out;
    }
    out.count = uint8_t(std::min<size_t>(pulls.size(), 4));
    double sum = 0.0;
    for (int i = 0; i < out.count; ++i) sum += pulls[i].weight;
    for (int i = 0; i < out.count; ++i) {
        out.bone[i] = pulls[i].bone;
        out.weight[i] = float(pulls[i].weight / sum);
    }
    return out;
}

Vec3 ToVec3(const aiVector3D& v) {
    return {v.x, v.y, v.z};
}

// Whether a bone other than the heaviest, its bind frame moved to hold a joint, no longer sees
// the vertex where the source's offset matrix puts it (its share of the blend then strays).
bool Rebased(const std::vector<BoneWeight>& pulls, const Skeleton& skeleton, const Affine& place,
             const Vec3& vertex) {
    const Vec3 p = place.Apply(vertex);
    for (size_t i = 1; i < pulls.size() && i < 4; ++i) {
        const Vec3 seen = skeleton.bind[pulls[i].bone].Inverse().Apply(p);
        const Vec3 meant = pulls[i].source->offset->Apply(vertex);
        if (Length(Sub(seen, meant)) > 1e-5 * (1.0 + Length(p)))
            return true;
    }
    return false;
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Per vertex, the sum of its faces' normals as their winding turns them (longer for larger
// faces), so that they face the side the faces show.
std::vector<Vec3> WindingNormals(const aiMesh& source) {
    std::vector<Vec3> normals(source.mNumVertices, Vec3{0, 0, 0});
    for (unsigned f = 0; f < source.mNumFaces; ++f) {
        const aiFace& face = source.mFaces[f];
        if (face.mNumIndices != 3)
            continue;
        const Vec3 a = ToVec3(source.mVertices[face.mIndices[0]]);
        const Vec3 n = Cross(Sub(ToVec3(source.mVertices[face.mIndices[1]]), a),
                             Sub(ToVec3(source.mVertices[face.mIndices[2]]), a));
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 3; ++i) normals[face.mIndices[k]][i] += n[i];
    }
    return normals;
}

// The source's normals; for a reader's stand-in of the skeleton, its faces' own.
std::vector<Vec3> SourceNormals(const aiScene& scene, const aiMesh& source) {
    if (IsSkeletonStandIn(scene, source))
        return WindingNormals(source);
    std::vector<Vec3> normals(source.mNumVertices, Vec3{0, 0, 1});
    for (unsigned v = 0; source.mNormals && v < source.mNumVertices; ++v)
        normals[v] = ToVec3(source.mNormals[v]);
    return normals;
}

void AddVertices(const aiScene& scene, const aiMesh& source, const SourceMesh& binding,
                 const Skeleton& skeleton, graphics::SkeletalMesh& mesh, MeshCounts& counts) {
    const std::vector<Vec3> normals = SourceNormals(scene, source);
    for (unsigned v = 0; v < source.mNumVertices; ++v) {
        const std::vector<BoneWeight> pulls = ByWeight(binding.influences[v], skeleton);
        const Influence* heaviest = pulls.empty() ? nullptr : pulls.front().source;
        counts.sharedVertices += pulls.size() > 1;
        counts.trimmedVertices += pulls.size() > 4;
        counts.unweightedVertices += heaviest == nullptr;
        const int bone = heaviest ? pulls.front().bone : skeleton.BoneOf(binding.node);
        // The bind frame times the offset takes the vertex from mesh space to where the bone
        // carries it in bind pose.
        const Affine place =
            heaviest ? skeleton.bind[bone] * *heaviest->offset : skeleton.bind[bone];
        const int32_t index = int32_t(mesh.positions.size());
        mesh.positions.push_back(ToV3(place.Apply(ToVec3(source.mVertices[v]))));
        mesh.normals.push_back(ToV3(Normalized(place.NormalMatrix().ApplyLinear(normals[v]))));
        mesh.vertexNormalLists.push_back({index});
        mesh.bones[bone].vertices.push_back(index);
        mesh.influences.push_back(Weights(pulls, bone));
        counts.rebasedVertices += Rebased(pulls, skeleton, place, ToVec3(source.mVertices[v]));
    }
}

// The engine clamps texture coordinates where the source repeats the image, so each face moves
// by whole tiles into the first one; a face that spans more than one tile cannot.
graphics::FaceMapping Mapping(const aiVector3D* uv, const aiFace& face, bool flipV,
                              MeshCounts& counts) {
    graphics::FaceMapping mapping;
    if (!uv)
        return mapping;
    float shift[2], reach[2];
    for (int axis = 0; axis < 2; ++axis) {
        float lo = uv[face.mIndices[0]][axis], hi = lo;
        for (int k = 1; k < 3; ++k) {
            lo = std::min(lo, uv[face.mIndices[k]][axis]);
            hi = std::max(hi, uv[face.mIndices[k]][axis]);
        }
        shift[axis] = std::floor(lo);
        reach[axis] = hi - shift[axis];
    }
    counts.tiledFaces += reach[0] > 1.0001f || reach[1] > 1.0001f;
    for (int k = 0; k < 3; ++k) {
        const aiVector3D& c = uv[face.mIndices[k]];
        const float u = c.x - shift[0], v = c.y - shift[1];
        mapping.uv[k] = math::V2(u, flipV ? 1.0f - v : v);
    }
    return mapping;
}

void AddFaces(const aiMesh& source, int32_t first, const MaterialTexture& texture,
              graphics::SkeletalMesh& mesh, std::vector<std::vector<int32_t>>& facesByMaterial,
              MeshCounts& counts) {
    const aiVector3D* uv = texture.plain ? nullptr : source.mTextureCoords[0];
    const bool flipV = texture.flipV;
    // The white image's faces map to the middle of its one texel: at a corner the engine's
    // clamped, filtered lookup would mix in the black border.
    graphics::FaceMapping centre;
    for (math::V2& corner : centre.uv) corner = math::V2(0.5f, 0.5f);
    for (unsigned f = 0; f < source.mNumFaces; ++f) {
        const aiFace& face = source.mFaces[f];
        if (face.mNumIndices != 3) {
            ++counts.skippedFaces;
            continue;
        }
        graphics::Face out;
        for (int k = 0; k < 3; ++k)
            out.vertex[k] = out.normal[k] = first + int32_t(face.mIndices[k]);
        out.mappings.push_back(texture.plain ? centre : Mapping(uv, face, flipV, counts));
        facesByMaterial[source.mMaterialIndex].push_back(int32_t(mesh.faces.size()));
        mesh.faces.push_back(std::move(out));
    }
}

// One texture group per image, in image order, then the untextured materials; within each, one
// material group per material that has faces.
void GroupFaces(const WrittenImages& images,
                const std::vector<std::vector<int32_t>>& facesByMaterial,
                graphics::SkeletalMesh& mesh) {
    const int imageCount = int(images.fileNames.size());
    for (int texture = 0; texture <= imageCount; ++texture) {
        graphics::TextureGroup group;
        group.textureIndex = texture < imageCount ? texture : -1;
        for (size_t m = 0; m < facesByMaterial.size(); ++m) {
            if (images.materials[m].index == group.textureIndex && !facesByMaterial[m].empty())
                group.materialGroups.push_back({int32_t(m), facesByMaterial[m]});
        }
        if (!group.materialGroups.empty())
            mesh.textureGroups.push_back(std::move(group));
    }
}

}  // namespace

void BuildMesh(const aiScene& scene, const Skeleton& skeleton, const WrittenImages& images,
               graphics::SkeletalMesh& mesh, MeshCounts& counts, std::vector<int32_t>& firsts) {
    for (unsigned m = 0; m < scene.mNumMaterials; ++m) {
        graphics::Material material;
        material.color = DiffuseColor(*scene.mMaterials[m]);
        mesh.materials.push_back(material);
    }
    mesh.textures.resize(images.fileNames.size());
    for (size_t i = 0; i < images.fileNames.size(); ++i)
        mesh.textures[i].fileName = images.fileNames[i];
    std::vector<std::vector<int32_t>> facesByMaterial(scene.mNumMaterials);
    for (const SourceMesh& use : skeleton.meshes) {
        const aiMesh& source = *scene.mMeshes[use.mesh];
        const int32_t first = int32_t(mesh.positions.size());
        firsts.push_back(first);
        AddVertices(scene, source, use, skeleton, mesh, counts);
        AddFaces(source, first, images.materials[source.mMaterialIndex], mesh, facesByMaterial,
                 counts);
    }
    GroupFaces(images, facesByMaterial, mesh);
    if (!counts.sharedVertices)
        mesh.influences.clear();
}

}  // namespace kx::import
