// The C ABI's engine objects: the vertex road from load to draw through handles only, what a
// null handle or an index outside the motions answers, and the ownership rules the ABI adds
// (a destroyed state leaves no mesh state in the render lists, the server's models are not
// deleted behind its back, a vertex model adopts a copy of a motion it is given).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "facade/kx_api.h"
#include "foundation/functions.h"
#include "support/gl_recorder.h"
#include "support/kv1_file.h"
#include "support/scratch_dir.h"

namespace {

using kx::test::GlRecorder;

// Compares the whole recorded text, arguments included, so a glBegin with another mode is not
// counted.
size_t Count(const std::vector<std::string>& calls, const std::string& call) {
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
}

// A small vertex model (motions walk and wave) in the current directory, loaded through the
// server; the recorder stands in for OpenGL.
class CApiObjects : public ::testing::Test {
  protected:
    // gtest calls TearDown before it destroys the members, so the recorder and the folder are
    // still there while the server shuts down.
    GlRecorder gl;
    kx::test::TestFolder folder;
    uint32_t id = 0;
    // Borrowed from the server, which owns it: no test may free it or use it after
    // kx_server_destroy.
    kx_model* model = nullptr;

    // The files are written before the load, which finds the model by a relative path. gtest runs
    // TearDown even when an ASSERT stops the setup here, so the server is destroyed on that path
    // too.
    void SetUp() override {
        ASSERT_TRUE(kx::test::WriteTinyBmp(folder.Path("small.bmp")));
        const auto bytes = kx::test::BuildKv1(kx::test::SmallKv1());
        folder.Write("small.kv1", std::string(bytes.begin(), bytes.end()));
        ASSERT_NE(kx_server_initialize(), 0);
        id = kx_server_load("small.kv1");
        ASSERT_NE(id, 0u) << kx_last_error();
        model = kx_server_get_model(id);
        ASSERT_NE(model, nullptr);
    }
    void TearDown() override { kx_server_destroy(); }

    // The track names its motion by the id computed from the name, the same id
    // kx_model_state_is_track_added is asked for. The caller owns the result and must pass it to
    // kx_track_data_destroy.
    kx_track_data* Track(const char* motion, int32_t type) {
        kx_track_data* data = kx_track_data_create();
        kx_track_data_set(data, kx_functions_compute_id(motion), type, 1, 1, 0, 0, 0, INFINITY, 0);
        return data;
    }
};

TEST_F(CApiObjects, VertexRoadFromLoadToDraw) {
    EXPECT_STREQ(kx_model_get_name(model), "small");
    EXPECT_EQ(kx_model_get_model_type(model), 1);
    ASSERT_EQ(kx_model_get_num_motions(model), 2);
    EXPECT_STREQ(kx_motion_get_name(kx_model_get_motion_at(model, 1)), "wave");

    kx_model_state* state = kx_server_get_model_state(id);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(kx_model_state_get_id(state), 1u);
    EXPECT_EQ(kx_model_state_get_model(state), model);
    EXPECT_STREQ(kx_model_state_get_motion_name(state, 0), "walk");
    kx_track_data* idle = Track("walk", 1);
    kx_track_data* wave = Track("wave", 0);
    EXPECT_EQ(kx_model_state_set_idle_track(state, idle), 1);
    EXPECT_EQ(kx_model_state_add_track(state, wave), 1);
    EXPECT_EQ(kx_model_state_is_track_added(state, kx_functions_compute_id("wave")), 1);

    // A state hands out the same mesh state on each update, as the second call below checks, so
    // callers get no new object per frame and have none to destroy.
    const kx_mesh_state* mesh = kx_model_state_update(state, 0.1f);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(kx_mesh_state_get_model_type(mesh), 1);
    EXPECT_EQ(kx_model_state_update(state, 0.1f), mesh);
    kx_server_attach_mesh_state(mesh);
    kx_server_update();
    EXPECT_EQ(Count(gl.calls, "glBegin(GL_TRIANGLE_STRIP)"), 1u);

    // The tracks go before the state that was given them, so destroying a state may not rely on
    // these handles still being valid.
    kx_track_data_destroy(wave);
    kx_track_data_destroy(idle);
    kx_model_state_destroy(state);
}

// The call that shows one motion on either kind: it plays at once, and a refusal says why and
// changes nothing.
TEST_F(CApiObjects, PlayMotionShowsTheMotionOrSaysWhyNot) {
    kx_model_state* state = kx_server_get_model_state(id);
    ASSERT_NE(state, nullptr);
    const uint32_t walk = kx_functions_compute_id("walk");
    EXPECT_EQ(kx_model_state_play_motion(state, walk, 0), 1) << kx_last_error();
    EXPECT_EQ(kx_model_state_get_idle_track_id(state), walk);
    EXPECT_EQ(kx_model_state_is_track_added(state, walk), 1);
    // The second argument is a motion id, not an index. 99 matches neither motion, and the cause
    // quotes it.
    EXPECT_EQ(kx_model_state_play_motion(state, 99, 0), 0);
    EXPECT_NE(std::string(kx_last_error()).find("motion 99"), std::string::npos);
    // The motion is valid this time, so the refusal comes from the -1. The idle track is read
    // after both refusals to show that walk is still in place.
    EXPECT_EQ(kx_model_state_play_motion(state, walk, -1), 0);
    EXPECT_EQ(kx_model_state_get_idle_track_id(state), walk);
    EXPECT_EQ(kx_model_state_play_motion(nullptr, walk, 0), 0);
    kx_model_state_destroy(state);
}

// The batch gives each state's own mesh state, as single updates do, and refuses a batch it
// cannot run without advancing any of its states.
TEST_F(CApiObjects, BatchUpdateGivesEachStatesMeshState) {
    kx_track_data* idle = Track("walk", 1);
    kx_model_state* states[3] = {};
    for (auto*& state : states) {
        state = kx_server_get_model_state(id);
        ASSERT_EQ(kx_model_state_set_idle_track(state, idle), 1);
    }
    const kx_mesh_state* meshes[3] = {};
    ASSERT_EQ(kx_model_state_update_all(states, 3, 0.1f, meshes), 1) << kx_last_error();
    // A step of 0.0 fetches the mesh state without moving time on. Results match by position:
    // meshes[1] belongs to states[1].
    for (int i = 0; i < 3; ++i) EXPECT_EQ(meshes[i], kx_model_state_update(states[i], 0.0f));
    // A count of 0 succeeds even with both arrays null; the null handle test shows that a count of
    // 1 with the same nulls is refused.
    EXPECT_EQ(kx_model_state_update_all(nullptr, 0, 0.1f, nullptr), 1);

    struct Refusal {
        const char* name;
        std::vector<kx_model_state*> batch;
        int32_t count;
        const char* cause;
    };
    // The causes give positions in the batch, not in states: with {states[2], states[0],
    // states[2]} the repeat is at 0 and 2. Such a state would otherwise be advanced twice by one
    // call.
    const Refusal refusals[] = {
        {"negative count", {states[0]}, -1, "a batch of -1 model states"},
        {"null state", {states[0], nullptr}, 2, "model state 1 of the batch is null"},
        {"repeated state",
         {states[2], states[0], states[2]},
         3,
         "model state 0 of the batch appears again at 2"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        const kx_mesh_state* out[3] = {};
        EXPECT_EQ(kx_model_state_update_all(r.batch.data(), r.count, 0.1f, out), 0);
        EXPECT_STREQ(kx_last_error(), r.cause);
        // In the null state row the first state is valid, yet its slot stays null: the batch is
        // checked as a whole before a result is written.
        EXPECT_EQ(out[0], nullptr);
    }
    EXPECT_EQ(kx_model_state_update_all(states, 3, 0.1f, nullptr), 0);
    EXPECT_STREQ(kx_last_error(), "no mesh state array (null pointer) for 3 model states");

    for (auto* state : states) kx_model_state_destroy(state);
    kx_track_data_destroy(idle);
}

// Under ASan a mesh state left in a render list is a use after free on the next pass.
TEST_F(CApiObjects, DestroyedStateLeavesNothingToDraw) {
    kx_model_state* state = kx_server_get_model_state(id);
    kx_track_data* idle = Track("walk", 1);
    ASSERT_EQ(kx_model_state_set_idle_track(state, idle), 1);
    kx_server_attach_mesh_state(kx_model_state_update(state, 0.0f));
    // This update returns the pointer attached on the line before, so the same mesh state is
    // attached twice. Destroying the state must leave neither entry behind; taking out just the
    // first would leave a dangling pointer.
    kx_server_attach_mesh_state(kx_model_state_update(state, 0.0f));
    kx_model_state_destroy(state);
    // Forgets the calls recorded so far, so the count below covers only the pass after the state
    // is gone.
    gl.calls.clear();
    kx_server_update();
    EXPECT_EQ(Count(gl.calls, "glBegin(GL_TRIANGLE_STRIP)"), 0u);
    kx_track_data_destroy(idle);
}

// A null mesh state is a null handle like any other, even though the server would ignore it.
TEST_F(CApiObjects, RenderListsRefuseANullMeshStateWithTheCause) {
    for (auto call : {&kx_server_attach_mesh_state, &kx_server_remove_mesh_state}) {
        // Loading the file again returns the id it already has. With the old cause still in place,
        // the second function could pass on the message left by the first.
        ASSERT_EQ(kx_server_load("small.kv1"), id);  // clears the cause
        call(nullptr);
        EXPECT_STREQ(kx_last_error(), "no mesh state (null pointer)");
    }
}

TEST_F(CApiObjects, IndicesOutsideTheMotionsAreRefusedWithTheCause) {
    kx_model_state* state = kx_server_get_model_state(id);
    // Valid indices are 0 and 1, so 2 is the first past the end. The two extremes catch an index
    // that is narrowed or used in arithmetic before it is checked.
    for (int32_t index : {-1, 2, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(kx_model_get_motion_at(model, index), nullptr);
        EXPECT_NE(std::string(kx_last_error()).find("outside the model's 2 motions"),
                  std::string::npos);
        // Id 0 and an empty name are the neutral answers, so the name can be printed without a
        // null check. The cause must now say "state's" where the model call left "model's", which
        // proves that it was replaced.
        EXPECT_EQ(kx_model_state_get_motion_id(state, index), 0u);
        EXPECT_STREQ(kx_model_state_get_motion_name(state, index), "");
        EXPECT_NE(std::string(kx_last_error()).find("outside the state's 2 motions"),
                  std::string::npos);
    }
    kx_model_state_destroy(state);
}

TEST_F(CApiObjects, ServerModelsAreNotDeletedBehindTheServersBack) {
    EXPECT_EQ(kx_vertex_model_destroy(model), 0);
    EXPECT_STREQ(kx_last_error(), "the graphics server owns this model; unload it there");
    // The refusal must leave the model alive; had it been deleted, this would read freed memory.
    EXPECT_STREQ(kx_model_get_name(model), "small");

    // A model loaded without the server belongs to the caller, who may destroy it. It has no name,
    // while the server's model from the same file is called "small".
    kx_model* own = kx_vertex_model_load("small.kv1");
    ASSERT_NE(own, nullptr) << kx_last_error();
    EXPECT_STREQ(kx_model_get_name(own), "");
    EXPECT_EQ(kx_vertex_model_destroy(own), 1);
    EXPECT_EQ(kx_vertex_model_destroy(nullptr), 1);
}

// A vertex model deletes its motions; sharing one would delete it twice (ASan sees that).
TEST_F(CApiObjects, VertexModelAdoptsACopyOfAnAddedMotion) {
    kx_model* other = kx_vertex_model_load("small.kv1");
    ASSERT_NE(other, nullptr);
    kx_motion* walk = kx_model_get_motion_at(model, 0);
    // The other model already has a walk from the same file. The added one is not rejected as a
    // duplicate but appended: 2 motions become 3, with the copy at index 2.
    ASSERT_EQ(kx_model_add_motion(other, walk), 1);
    ASSERT_EQ(kx_model_get_num_motions(other), 3);
    kx_motion* copy = kx_model_get_motion_at(other, 2);
    EXPECT_NE(copy, walk);
    EXPECT_STREQ(kx_motion_get_name(copy), "walk");
    EXPECT_EQ(kx_motion_get_id(copy), kx_motion_get_id(walk));
    EXPECT_EQ(kx_vertex_motion_get_fps(copy), kx_vertex_motion_get_fps(walk));
    EXPECT_EQ(kx_motion_get_length(copy), kx_motion_get_length(walk));
    // The order is the test: this deletes the other model's motions, and the next line then reads
    // the source, which must still be alive.
    EXPECT_EQ(kx_vertex_model_destroy(other), 1);
    EXPECT_STREQ(kx_motion_get_name(walk), "walk");
}

TEST_F(CApiObjects, MotionTypeIsCycleOrOverlayAndTrackTypesStayInRange) {
    kx_motion* walk = kx_model_get_motion_at(model, 0);
    // Each pair holds the value given and the value read back. Only 1 stays 1; the other values
    // here, 0 and -1 included, become 2.
    for (auto [given, stored] : {std::pair{0, 2}, {1, 1}, {2, 2}, {7, 2}, {-1, 2}}) {
        kx_motion_set_motion_type(walk, given);
        EXPECT_EQ(kx_motion_get_motion_type(walk), stored) << given;
    }
    kx_track_data* data = kx_track_data_create();
    kx_track_fields fields{};
    // The second call passes type 3, which is out of range. Reading back gives its id, 4, but a
    // type of 2: a bad type does not keep the id from being stored.
    kx_track_data_set(data, 3, 2, 1, 1, 0, 0, 0, 1, 0);
    kx_track_data_set(data, 4, 3, 1, 1, 0, 0, 0, 1, 0);
    ASSERT_EQ(kx_track_data_get(data, &fields), 1);
    EXPECT_EQ(fields.id, 4u);
    EXPECT_EQ(fields.motion_type, 2);
    EXPECT_EQ(fields.has_appended, 0);
    kx_track_data_destroy(data);
}

// Every call on a null handle answers its failure value and names what was missing.
TEST(CApiNullHandles, AnswerTheirFailureValueWithTheCause) {
    struct Case {
        const char* name;
        std::function<bool()> failsNeutrally;
        const char* cause;
    };
    // Where the other argument is null too, the cause must name the handle: adding a null track to
    // a null state reports the model state, and reading a null track into null reports the track
    // data.
    const Case cases[] = {
        {"model name", [] { return std::string(kx_model_get_name(nullptr)).empty(); }, "model"},
        {"model motions", [] { return kx_model_get_num_motions(nullptr) == 0; }, "model"},
        {"model size", [] { return kx_model_get_size(nullptr, nullptr) == 0; }, "model"},
        {"motion fps", [] { return kx_vertex_motion_get_fps(nullptr) == 0.0f; }, "motion"},
        {"motion type", [] { return kx_motion_get_motion_type(nullptr) == 0; }, "motion"},
        {"state update", [] { return kx_model_state_update(nullptr, 1) == nullptr; }, "state"},
        {"state batch", [] { return kx_model_state_update_all(nullptr, 1, 1, nullptr) == 0; },
         "model state"},
        {"state track", [] { return kx_model_state_add_track(nullptr, nullptr) == 0; },
         "model state"},
        {"mesh state", [] { return kx_mesh_state_get_model_type(nullptr) == 0; }, "mesh state"},
        {"track fields", [] { return kx_track_data_get(nullptr, nullptr) == 0; }, "track data"},
        {"export", [] { return kx_export_to_vertex_model(nullptr) == nullptr; }, "MD2"},
        {"save", [] { return kx_vertex_model_save("x.kv1", nullptr) == 0; }, "model"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.failsNeutrally());
        EXPECT_NE(std::string(kx_last_error()).find(c.cause), std::string::npos) << kx_last_error();
        EXPECT_NE(std::string(kx_last_error()).find("null pointer"), std::string::npos);
    }
    kx_model_state_destroy(nullptr);
    kx_track_data_destroy(nullptr);
    kx_md2_destroy(nullptr);
}

TEST(CApiServer, UninitialisedServerAnswersNeutrally) {
    // The server is shared by the whole process, so this clears whatever an earlier test may have
    // left. Destroying must therefore also work when there is no server.
    kx_server_destroy();
    EXPECT_EQ(kx_server_load("a.kv1"), 0u);
    EXPECT_STREQ(kx_last_error(), "the graphics server is not initialised");
    EXPECT_EQ(kx_server_get_model_state(1), nullptr);
    EXPECT_EQ(kx_server_is_option(0), 0);
}

TEST(CApiServer, FailedLoadsExplainThemselves) {
    ASSERT_NE(kx_server_initialize(), 0);
    // The server names why: extensions are compared exactly; a file that is not there is not
    // to be renamed.
    EXPECT_EQ(kx_server_load("/nonexistent/model.KV1"), 0u);
    EXPECT_STREQ(kx_last_error(),
                 "no loader for \"/nonexistent/model.KV1\": extensions are compared exactly, "
                 "and there is no such file (kv1, km1, km2, km3 and md2 files load)");
    EXPECT_EQ(kx_vertex_model_load("/nonexistent/x.kv1"), nullptr);
    EXPECT_NE(std::string(kx_last_error()), "");
    EXPECT_EQ(kx_md2_load("/nonexistent/x.md2"), nullptr);
    EXPECT_NE(std::string(kx_last_error()), "");
    // No fixture cleans up here. The checks since the initialisation are EXPECTs, which carry on
    // after a failure, so this line is still reached.
    kx_server_destroy();
}

}  // namespace

namespace {

// The socket and IK calls answer a vertex state, and no state, with their failure value and the
// cause, and change nothing.
TEST_F(CApiObjects, SocketAndIkCallsRefuseWhatIsNoSkeletalState) {
    kx_model_state* vertex = kx_server_get_model_state(id);
    ASSERT_NE(vertex, nullptr);
    float m[16] = {};
    // Find and add calls fail with -1, get and set calls with 0. Subtracting 1 from the latter
    // gives one expected value for the whole table: a refused kx_skeletal_state_get_socket yields
    // 0 - 1 = -1, while a success of 1 would show as 0.
    const std::function<int32_t(kx_model_state*)> calls[] = {
        [](kx_model_state* s) { return kx_skeletal_state_find_bone(s, "root"); },
        [](kx_model_state* s) { return kx_skeletal_state_find_bone_id(s, 7); },
        [&](kx_model_state* s) { return kx_skeletal_state_get_socket(s, 0, m) - 1; },
        [&](kx_model_state* s) { return kx_skeletal_state_get_bone_frame(s, 0, m) - 1; },
        [](kx_model_state* s) { return kx_skeletal_state_add_two_bone_ik(s, 0, 1, 2); },
        [](kx_model_state* s) { return kx_skeletal_state_add_aim_ik(s, 0, 0, 0, 1); },
        [](kx_model_state* s) { return kx_skeletal_state_set_ik_target(s, 0, 1, 2, 3, 1) - 1; },
        [](kx_model_state* s) { return kx_skeletal_state_set_ik_pole(s, 0, 1, 2, 3) - 1; },
    };
    const struct {
        kx_model_state* state;
        const char* cause;
    } states[] = {{vertex, "not a skeletal model state"},
                  {nullptr, "no model state (null pointer)"}};
    for (const auto& s : states) {
        for (size_t c = 0; c < std::size(calls); ++c) {
            SCOPED_TRACE(testing::Message() << s.cause << ", call " << c);
            // The eight calls expect the same cause for a given state, so a call that set none
            // would pass on the message of the one before. Motion 99 is outside the state's 2
            // motions and leaves a different text.
            kx_model_state_get_motion_name(vertex, 99);  // another cause before
            EXPECT_EQ(calls[c](s.state), -1);
            EXPECT_STREQ(kx_last_error(), s.cause);
        }
        kx_model_state_get_motion_name(vertex, 99);
        // No result is compared here, so the cause is the only sign of the refusal.
        kx_skeletal_state_clear_ik(s.state);
        EXPECT_STREQ(kx_last_error(), s.cause);
    }
    kx_model_state_destroy(vertex);
}

}  // namespace
