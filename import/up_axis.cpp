#include "import/up_axis.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace kx::import {

namespace {

const char* const kAxisNames[] = {"+X", "+Y", "+Z", "-X", "-Y", "-Z"};

struct Axis {
    int index = 1;  // 0, 1, 2 for x, y, z
    int sign = 1;
    const char* Name() const { return kAxisNames[index + (sign < 0 ? 3 : 0)]; }
    aiVector3D Unit() const {
        aiVector3D v(0, 0, 0);
        v[index] = float(sign);
        return v;
    }
};

struct Frame {
    Axis up;
    Axis right{0, 1};
};

bool MetaInt(const aiScene& scene, const char* key, int& value) {
    int32_t v = 0;
    if (!scene.mMetaData || !scene.mMetaData->Get(key, v))
        return false;
    value = v;
    return true;
}

// The axis settings of an FBX file; false where the scene names none, or names axes that do not
// make a frame (the scene is then left as it is).
bool StatedFrame(const aiScene& scene, Frame& frame) {
    int up = 0, upSign = 1, coord = 0, coordSign = 1;
    if (!MetaInt(scene, "UpAxis", up))
        return false;
    MetaInt(scene, "UpAxisSign", upSign);
    MetaInt(scene, "CoordAxis", coord);
    MetaInt(scene, "CoordAxisSign", coordSign);
    if (up < 0 || up > 2 || coord < 0 || coord > 2 || up == coord)
        return false;
    frame.up = {up, upSign < 0 ? -1 : 1};
    frame.right = {coord, coordSign < 0 ? -1 : 1};
    return true;
}

std::string Extension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// Formats that state no up axis but come from tools whose world is Z-up: SMD (Valve's Source
// tools) and CSM (3ds Max's Character Studio captures). Their readers hand them on as they are.
bool ZUpByConvention(const std::string& path) {
    const std::string ext = Extension(path);
    return ext == ".smd" || ext == ".csm";
}

// The rotation whose rows are the source's right, up and front (right x up) axes: it takes the
// source's up to +Y and its right to +X. A front axis stated against the right-handed one
// would mirror the figure; the turn keeps it right-handed.
aiMatrix4x4 Turn(const Frame& frame) {
    const aiVector3D right = frame.right.Unit(), up = frame.up.Unit();
    const aiVector3D front = right ^ up;
    return aiMatrix4x4(right.x, right.y, right.z, 0, up.x, up.y, up.z, 0, front.x, front.y,
                       front.z, 0, 0, 0, 0, 1);
}

void TurnRootKeys(aiScene& scene, const aiMatrix4x4& turn) {
    const aiMatrix3x3 linear(turn);
    const aiQuaternion rotation(linear);
    for (unsigned a = 0; a < scene.mNumAnimations; ++a) {
        const aiAnimation& animation = *scene.mAnimations[a];
        for (unsigned c = 0; c < animation.mNumChannels; ++c) {
            aiNodeAnim& channel = *animation.mChannels[c];
            if (channel.mNodeName != scene.mRootNode->mName)
                continue;
            // root' = turn * T(p) R(q) S = T(turn p) R(turn q) S: scale keys stay as they are.
            for (unsigned k = 0; k < channel.mNumPositionKeys; ++k)
                channel.mPositionKeys[k].mValue = linear * channel.mPositionKeys[k].mValue;
            for (unsigned k = 0; k < channel.mNumRotationKeys; ++k)
                channel.mRotationKeys[k].mValue = rotation * channel.mRotationKeys[k].mValue;
        }
    }
}

}  // namespace

std::string StandUp(aiScene& scene, const std::string& path) {
    Frame frame;
    if (!StatedFrame(scene, frame)) {
        if (!ZUpByConvention(path))
            return "";
        frame.up = {2, 1};
    }
    if (frame.up.index == 1 && frame.up.sign > 0 && frame.right.index == 0 &&
        frame.right.sign > 0)
        return "";
    if (!scene.mRootNode)
        return "";
    const aiMatrix4x4 turn = Turn(frame);
    scene.mRootNode->mTransformation = turn * scene.mRootNode->mTransformation;
    TurnRootKeys(scene, turn);
    std::string said = std::string("up axis ") + frame.up.Name() + " turned to +Y";
    if (frame.right.index != 0 || frame.right.sign < 0)
        said += std::string(", right axis ") + frame.right.Name() + " to +X";
    return said;
}

}  // namespace kx::import
