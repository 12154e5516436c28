// Sockets and inverse kinematics of skeletal model states.
#include <cstring>

#include "facade/handles.h"
#include "skeletal/ik_jobs.h"
#include "skeletal/skeletal_model_state.h"
#include "skeletal/sockets.h"

namespace {

using kx::facade::AsState;
using kx::facade::Guard;
using kx::facade::NeedState;
using kx::graphics::IkJobs;
using kx::graphics::SkeletalMeshState;
using kx::graphics::SkeletalModelState;
using kx::math::Mat44;
using kx::math::V3;

// The state as a skeletal one with the mesh state it poses; null, with the cause, for another
// kind or a model without meshes.
SkeletalModelState* AsPosing(const kx_model_state* state) {
    // The cast drops const so that queries and changing calls can share this check; the find and
    // get functions below only read through the pointer they receive.
    auto* model = AsState(const_cast<kx_model_state*>(state));
    // The kind must be tested before the static_cast below, which converts without any check of
    // its own.
    if (model->GetModelType() != kx::graphics::SKELETAL) {
        kx::io::SetLastError("not a skeletal model state");
        return nullptr;
    }
    auto* skeletal = static_cast<SkeletalModelState*>(model);
    if (skeletal->meshStates.empty()) {
        kx::io::SetLastError("the skeletal model has no mesh to pose");
        return nullptr;
    }
    return skeletal;
}

// Call it only on a state that came through AsPosing, which guarantees at least one mesh state.
// The index itself is not checked here, so meshIndex has to stay within meshStates.
SkeletalMeshState& Posed(SkeletalModelState& state) {
    return *state.meshStates[static_cast<size_t>(state.meshIndex)];
}

// Fills the matrix row by row: m[6] lands in r(1, 2), since 6 / 4 is 1 and 6 % 4 is 2. The pointer
// must lead to 16 floats; callers test it for null first.
Mat44 MatrixOf(const float* m) {
    Mat44 r;
    for (int i = 0; i < 16; ++i) r(i / 4, i % 4) = m[i];
    return r;
}

// Hands the job number through unchanged and only adds the cause when it is negative, so the
// caller can return the result directly. The text goes through "%s" and is therefore never read as
// a format.
int32_t JobOrFail(int32_t job, const char* what) {
    if (job < 0)
        kx::io::SetLastError("%s", what);
    return job;
}

// Turns the outcome of a job call into 1 or 0; the job number serves only the message.
int32_t Done(bool done, int32_t job) {
    if (done)
        return 1;
    kx::io::SetLastError("no inverse kinematics job %d", job);
    return 0;
}

}  // namespace

extern "C" {

int32_t kx_skeletal_state_find_bone(const kx_model_state* state, const char* name) {
    return Guard(NeedState(state), -1, [=] {
        SkeletalModelState* s = AsPosing(state);
        // Tested only when the state was accepted, so a cause set by AsPosing is not replaced by
        // one about the name.
        if (s && !name)
            kx::io::SetLastError("no bone name (null pointer)");
        return s && name ? kx::graphics::FindBone(*Posed(*s).mesh, name) : -1;
    });
}

int32_t kx_skeletal_state_find_bone_id(const kx_model_state* state, uint32_t bone_id) {
    return Guard(NeedState(state), -1, [=] {
        SkeletalModelState* s = AsPosing(state);
        return s ? kx::graphics::FindBoneOfId(*Posed(*s).mesh, bone_id) : -1;
    });
}

int32_t kx_skeletal_state_get_socket(const kx_model_state* state, int32_t bone, float* world) {
    return Guard(NeedState(state), 0, [=] {
        SkeletalModelState* s = AsPosing(state);
        if (!s)
            return 0;
        Mat44 socket;
        // The pointer is tested first, so no matrix is computed without a place for it. The matrix
        // goes to a local, which leaves world untouched when the bone is refused.
        if (!world || !kx::graphics::SocketMatrix(Posed(*s), bone, socket)) {
            kx::io::SetLastError("bone %d is no bone of the mesh, or no matrix to write to", bone);
            return 0;
        }
        // Copies the matrix as it lies in memory, so world must have room for a whole Mat44.
        std::memcpy(world, &socket, sizeof(Mat44));
        return 1;
    });
}

int32_t kx_skeletal_state_get_bone_frame(const kx_model_state* state, int32_t bone, float* frame) {
    return Guard(NeedState(state), 0, [=] {
        SkeletalModelState* s = AsPosing(state);
        if (!s)
            return 0;
        Mat44 bind;
        // The frame is taken from the mesh alone, not from the mesh state as the socket is, so the
        // current pose plays no part in it.
        if (!frame || !kx::graphics::BoneBindFrame(*Posed(*s).mesh, bone, bind)) {
            kx::io::SetLastError("bone %d is no bone of the mesh, or no matrix to write to", bone);
            return 0;
        }
        std::memcpy(frame, &bind, sizeof(Mat44));
        return 1;
    });
}

void kx_socket_place(const float* offset, const float* socket, float* out) {
    Guard(kx::facade::NeedNothing(), [=] {
        // A null pointer ends the call silently: no cause is set and out keeps its contents.
        if (!offset || !socket || !out)
            return;
        // Both inputs are copied into matrices before out is written, so out may be the same array
        // as offset or socket.
        const Mat44 placed = kx::graphics::PlaceAtSocket(MatrixOf(offset), MatrixOf(socket));
        std::memcpy(out, &placed, sizeof(Mat44));
    });
}

int32_t kx_skeletal_state_add_two_bone_ik(kx_model_state* state, int32_t upper, int32_t middle,
                                          int32_t end) {
    return Guard(NeedState(state), -1, [=] {
        SkeletalModelState* s = AsPosing(state);
        if (!s)
            return -1;
        // The bones are checked against the mesh that Posed selects at this moment. A result of 0
        // or more is the number to pass to the target and pole calls.
        return JobOrFail(s->ik.AddTwoBone(*Posed(*s).mesh, upper, middle, end),
                         "the bones are no chain of parent, child and grandchild");
    });
}

int32_t kx_skeletal_state_add_aim_ik(kx_model_state* state, int32_t bone, float x, float y,
                                     float z) {
    return Guard(NeedState(state), -1, [=] {
        SkeletalModelState* s = AsPosing(state);
        if (!s)
            return -1;
        // The axis is passed as given, without being normalized here; one of zero length is
        // reported as a failure.
        return JobOrFail(s->ik.AddAim(*Posed(*s).mesh, bone, V3(x, y, z)),
                         "no such bone, or a forward axis of no length");
    });
}

int32_t kx_skeletal_state_set_ik_target(kx_model_state* state, int32_t job, float x, float y,
                                        float z, float weight) {
    return Guard(NeedState(state), 0, [=] {
        SkeletalModelState* s = AsPosing(state);
        // Done runs only for an accepted state, so a refused one keeps the cause from AsPosing
        // instead of a message about the job.
        return s ? Done(s->ik.SetTarget(job, V3(x, y, z), weight), job) : 0;
    });
}

int32_t kx_skeletal_state_set_ik_pole(kx_model_state* state, int32_t job, float x, float y,
                                      float z) {
    return Guard(NeedState(state), 0, [=] {
        SkeletalModelState* s = AsPosing(state);
        return s ? Done(s->ik.SetPole(job, V3(x, y, z)), job) : 0;
    });
}

void kx_skeletal_state_clear_ik(kx_model_state* state) {
    Guard(NeedState(state), [=] {
        // There is no result to return, so for a state of another kind the last error is the only
        // sign that nothing was cleared.
        if (SkeletalModelState* s = AsPosing(state))
            s->ik.Clear();
    });
}

}  // extern "C"
