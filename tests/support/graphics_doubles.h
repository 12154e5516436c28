// Small concrete kinds of the abstract model, motion and state classes, so that the server's
// registry rules and the track machinery can be tested without any file format.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graphics/mesh_state.h"
#include "graphics/model_state.h"
#include "graphics/motion.h"
#include "graphics/motion_instance.h"
#include "vertex/vertex_model.h"

namespace kx::test {

using namespace kx::graphics;

class TestMotion : public Motion {
  public:
    TestMotion(uint32_t id_, float length_, MotionEnum type = CYCLE) {
        id = id_;
        length = length_;
        motionType = type;
    }
    ModelEnum GetModelType() const override { return VERTEX; }
};

class TestMotionInstance : public MotionInstance {
  public:
    using MotionInstance::MotionInstance;
    ModelEnum GetModelType() const override { return VERTEX; }
};

class TestMeshState : public MeshState {
  public:
    ModelEnum GetModelType() const override { return VERTEX; }
};

// A vertex model without files or textures; VertexModel itself owns and deletes the motions.
class TestVertexModel : public VertexModel {
  public:
    int InitTexture(int) override { return 1; }
    void GenerateTexture() override {}
    void DeleteTexture() override {}
    void CalculateBounds() override {}

    TestMotion* Add(uint32_t motionID, float length, MotionEnum type = CYCLE) {
        auto* motion = new TestMotion(motionID, length, type);
        AddMotion(motion);
        return motion;
    }
};

// A state with one plain motion instance per model motion; Update only runs the tracks.
class TestModelState : public ModelState {
  public:
    explicit TestModelState(Model* m, float fps_ = 0.0f) : ModelState(m), fps(fps_) {
        for (Motion* motion : m->motions) {
            motionInstances.push_back(std::make_unique<TestMotionInstance>(motion));
        }
    }
    ModelEnum GetModelType() const override { return model->GetModelType(); }
    const MeshState* Update(float dtime) override {
        UpdateTracks(dtime);
        return &meshState;
    }

    float fps;
    TestMeshState meshState;
};

}  // namespace kx::test
