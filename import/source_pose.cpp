/*
 * Works out where the nodes of a source hierarchy stand at a given time. The constructor pairs
 * nodes with one animation's channels; Evaluate then walks down from the root, takes each local
 * transform from the channel or the node's own matrix, and stores its product with the parent's in
 * globals. Global reads that map, so Evaluate has to run first.
 */
#include "import/source_pose.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cmath>

namespace kx::import {

// Assimp stores its matrix row by row with the translation in the fourth column, so a pointer to
// a1, b1 or c1 reaches that row's four values. The bottom row is dropped.
Affine FromAssimp(const aiMatrix4x4& m) {
    Affine r;
    const float* rows[3] = {&m.a1, &m.b1, &m.c1};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r.m[i][j] = rows[i][j];
        r.t[i] = rows[i][3];
    }
    return r;
}

namespace {

// Index of the key that starts the segment holding `ticks` and the fraction into it; a fraction
// of 0 at either end holds the end key.
template <typename Key>
std::pair<unsigned, double> Segment(const Key* keys, unsigned count, double ticks) {
    if (count < 2 || ticks <= keys[0].mTime)
        return {0, 0.0};
    if (ticks >= keys[count - 1].mTime)
        return {count - 1, 0.0};
    // Both ends are handled above, so i and i + 1 are valid keys. Keys at 0, 10 and 20 with ticks
    // 15 make next the key at 20, i = 1 and the fraction 0.5.
    const Key* next = std::upper_bound(keys, keys + count, ticks,
                                       [](double t, const Key& k) { return t < k.mTime; });
    const unsigned i = unsigned(next - keys) - 1;
    const double span = keys[i + 1].mTime - keys[i].mTime;
    return {i, span > 0 ? (ticks - keys[i].mTime) / span : 0.0};
}

Vec3 VectorAt(const aiVectorKey* keys, unsigned count, double ticks) {
    const auto [i, f] = Segment(keys, count, ticks);
    const aiVector3D& a = keys[i].mValue;
    // At the last key there is no keys[i + 1], so this return has to come before it is read.
    if (f == 0.0)
        return {a.x, a.y, a.z};
    const aiVector3D& b = keys[i + 1].mValue;
    return {a.x + (double(b.x) - a.x) * f, a.y + (double(b.y) - a.y) * f,
            a.z + (double(b.z) - a.z) * f};
}

Quatd ToQuatd(const aiQuaternion& q) {
    return {q.x, q.y, q.z, q.w};
}

Quatd Slerp(Quatd a, Quatd b, double f) {
    double c = Dot(a, b);
    // q and -q are the same rotation; flipping one makes the blend go the shorter way round.
    if (c < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        c = -c;
    }
    double wa = 1 - f, wb = f;
    // Nearly equal rotations keep the linear weights, because the sine divided by below would
    // approach zero.
    if (c < 1 - 1e-12) {
        const double angle = std::acos(std::min(c, 1.0));
        const double s = std::sin(angle);
        wa = std::sin((1 - f) * angle) / s;
        wb = std::sin(f * angle) / s;
    }
    return Normalized(
        {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

Quatd RotationAt(const aiQuatKey* keys, unsigned count, double ticks) {
    const auto [i, f] = Segment(keys, count, ticks);
    if (f == 0.0)
        return Normalized(ToQuatd(keys[i].mValue));
    return Slerp(ToQuatd(keys[i].mValue), ToQuatd(keys[i + 1].mValue), f);
}

}  // namespace

Affine AnimatedLocal(const aiNode& node, const aiNodeAnim& channel, double ticks) {
    // A channel without keys of one kind keeps that part of the node's own transformation.
    Trs trs = Decompose(FromAssimp(node.mTransformation));
    if (channel.mNumPositionKeys)
        trs.position = VectorAt(channel.mPositionKeys, channel.mNumPositionKeys, ticks);
    if (channel.mNumRotationKeys)
        trs.rotation = RotationAt(channel.mRotationKeys, channel.mNumRotationKeys, ticks);
    if (channel.mNumScalingKeys)
        trs.scale = VectorAt(channel.mScalingKeys, channel.mNumScalingKeys, ticks);
    return Compose(trs);
}

SourcePose::SourcePose(const aiScene& scene_, const aiAnimation* animation) : scene(scene_) {
    if (!animation)
        return;
    for (unsigned i = 0; i < animation->mNumChannels; ++i) {
        const aiNodeAnim* channel = animation->mChannels[i];
        const aiNode* node = scene.mRootNode->FindNode(channel->mNodeName);
        // The first channel that names a node wins; a channel whose node is not in the tree is
        // passed over.
        if (node && !channels.count(node))
            channels[node] = channel;
    }
}

const aiNodeAnim* SourcePose::Channel(const aiNode* node) const {
    const auto it = channels.find(node);
    return it == channels.end() ? nullptr : it->second;
}

void SourcePose::Evaluate(double ticks) {
    EvaluateNode(scene.mRootNode, Affine(), ticks);
}

void SourcePose::EvaluateNode(const aiNode* node, const Affine& parent, double ticks) {
    const aiNodeAnim* channel = Channel(node);
    const Affine local =
        channel ? AnimatedLocal(*node, *channel, ticks) : FromAssimp(node->mTransformation);
    const Affine global = parent * local;
    // Assigned in place, so a reference obtained from Global shows the new pose after the next
    // Evaluate.
    globals[node] = global;
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        EvaluateNode(node->mChildren[i], global, ticks);
}

}  // namespace kx::import
