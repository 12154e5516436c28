// An animated instance of a model: the tracks it plays and the blended cycle clock. The concrete
// states turn the tracks into a mesh state in their Update, which starts with UpdateTracks.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "graphics/mesh_state.h"
#include "graphics/model.h"
#include "graphics/motion_instance.h"
#include "graphics/track.h"
#include "graphics/track_data.h"

namespace kx::graphics {

class UpdateScratch;

class ModelState {
  public:
    uint32_t id = 0;  // given by the server
    // One per motion of the model, in the model's motion order; made by the concrete state. An
    // instance whose motion leaves the model (the server unloads it) goes, with its tracks.
    // Owned, so held by unique_ptr rather than raw pointers, as is idleTrack.
    std::vector<std::unique_ptr<MotionInstance>> motionInstances;
    Model* model;              // not owned; must outlive the state
    float cycleLength = 0.0f;  // blended length of the cycle motions at their playing speeds
    float cycleClock = 0.0f;   // real seconds, wrapped by cycleLength
    TrackData idleData;
    std::unique_ptr<Track> idleTrack;  // a CycleTrack once SetIdleTrack succeeds
    std::list<CycleTrack> cycleTracks;
    std::list<OverlayTrack> overlayTracks;

    explicit ModelState(Model* model_) : model(model_) {}
    ModelState(const ModelState&) = delete;
    ModelState& operator=(const ModelState&) = delete;

    virtual ~ModelState() = default;
    virtual ModelEnum GetModelType() const = 0;
    // Advances the state and returns the mesh state holding the result; the state owns it. A
    // step that UpdateTracks refuses (not a finite number of seconds) moves nothing: the state
    // returns its mesh state as the last update left it.
    virtual const MeshState* Update(float dtime) = 0;
    // The idle track fills whatever weight the playing tracks leave, and its motion drives the
    // cycle clock. A vertex state shows it; a skeletal state never samples it and sends that
    // weight to the rest pose instead, so a skeletal state with only an idle track shows the
    // rest pose. PlayMotion shows a motion on either kind.
    virtual bool SetIdleTrack(TrackData trackData);
    virtual bool AddTrack(TrackData trackData);
    virtual bool AppendTrack(TrackData trackData);
    virtual void DecayTrack(uint32_t trackID);
    virtual void DecayAllTracks();
    virtual void RemoveTrack(uint32_t trackID);
    virtual void RemoveAllTracks();
    virtual uint32_t GetMotionID(int index) const;
    virtual std::string GetMotionName(int index) const;
    virtual int GetNumMotions() const;
    virtual uint32_t GetModelID() const { return model->id; }
    virtual uint32_t GetIdleTrackID() const { return idleData.id; }
    virtual bool IsTrackAdded(uint32_t trackID) const;
    virtual bool UpdateTracks(float dtime);
    // Taken by reference: the flag it clears must be the playing track's own, or the appended
    // tracks would be restarted again on every update of the decay.
    virtual void RestartAppendedTracks(Track& track);
    virtual Track* GetTrack(uint32_t trackID);
    // Update for a step the caller has already found finite, as UpdateAll does once for its
    // whole batch: the same result, without checking the step again, working in `scratch`
    // rather than in the state's own memory where the kind has such work. Listed last, so that
    // the operations above keep their slots.
    virtual const MeshState* UpdateFinite(float dtime, UpdateScratch&) { return Update(dtime); }

    // Shows one motion as a cycle at full weight, the same way on a vertex and a skeletal state:
    // the motion becomes the idle track, and a cycle track of it fades in over fadeSeconds (0:
    // at full weight from the next update) while every other cycle track fades out over the same
    // time, so the weights add up to 1 throughout the cross-fade. When no other cycle track
    // shows, there is nothing to fade from and the motion shows at full weight at once. Overlays
    // play on. A motion that plays already (fading in or at full weight) plays on; one fading
    // out starts again.
    // False, with the cause and nothing changed, for a motion the model lacks or a fade that is
    // negative or not finite.
    bool PlayMotion(uint32_t motionID, float fadeSeconds = 0.0f);

    uint32_t GetID() const { return id; }

  protected:
    // UpdateTracks of a finite step, which it does not check.
    void AdvanceTracks(float dtime);
    MotionInstance* FindMotionInstance(uint32_t motionID) const;
    // Drops the instances, and the tracks playing them, of motions that have left the model.
    void ForgetRemovedMotions();

  private:
    bool InstancesFollowModel() const;
    void ForgetInstance(const MotionInstance* instance);
};

}  // namespace kx::graphics
