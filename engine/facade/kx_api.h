/* The flat C ABI of kxengine, called by the managed facade and by C programs. Engine objects
 * cross as opaque pointers, strings in are UTF-8, strings out are borrowed pointers that the
 * caller copies at once, booleans are int32_t 0/1. Nothing here throws: a call that cannot do its
 * work gives its failure value (0, null, NULLTIMER, or nothing at all) and leaves the cause in
 * kx_last_error(). */
#ifndef KX_API_H
#define KX_API_H

#include <stdint.h>

#if defined(_WIN32)
#define KX_API __declspec(dllexport)
#else
#define KX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ==== version ======================================================================= */

/* The engine's version, "MAJOR.MINOR.PATCH" (the same text as kxtool --version and the package
 * files); never null. The text is static: it stays valid for the life of the program. */
KX_API const char* kx_version(void);

/* ==== last error ==================================================================== */

/* The cause of this thread's latest failure, "" when there is none; never null. Borrowed: the
 * text changes with the next failure on this thread, so copy it at once. */
KX_API const char* kx_last_error(void);

/* ==== time server =================================================================== */
/* Every call but initialize, destroy and is_initialized needs an initialised server; without one
 * it does nothing and answers 0 (start_timer: NULLTIMER, -1). */

/* Creates the server; non-zero once it exists, 0 when the counter cannot be read. */
KX_API int32_t kx_time_initialize(void);
/* Deletes the server and forgets every timer. */
KX_API void kx_time_destroy(void);
/* 1 while the server exists. */
KX_API int32_t kx_time_is_initialized(void);
/* Samples the counter: the frame time becomes the seconds since the previous sample. */
KX_API void kx_time_update(void);
/* Non-zero while paused. */
KX_API int32_t kx_time_is_paused(void);
/* Freezes the frame time and every running timer. */
KX_API void kx_time_pause(void);
/* Resumes after a pause; the paused span counts for no timer. */
KX_API void kx_time_unpause(void);
/* Counter ticks per second. */
KX_API float kx_time_frequency(void);
/* Seconds per counter tick. */
KX_API float kx_time_period(void);
/* Number of timers that can still be started. */
KX_API int32_t kx_time_num_timers(void);
/* 1 if timer t runs. */
KX_API int32_t kx_time_is_timer(int32_t t);
/* Starts a timer at the latest sample: its id, or NULLTIMER (-1) when none is free. */
KX_API int32_t kx_time_start_timer(void);
/* Stops timer t and frees its id. */
KX_API void kx_time_stop_timer(int32_t t);
/* Restarts a running timer from the latest sample. */
KX_API void kx_time_reset_timer(int32_t t);
/* Seconds from the start of timer t to the latest sample; the frame time for NULLTIMER. */
KX_API float kx_time_seconds_since(int32_t t);
/* 1 if timer t has run for at least `seconds`. */
KX_API int32_t kx_time_expired_timer(int32_t t, float seconds);

/* ==== path helpers ================================================================== */
/* A null path counts as "". A returned string stays valid until the next kx_functions_* call on
 * the same thread. */

/* Everything after the last dot of path, or "". */
KX_API const char* kx_functions_extension(const char* path);
/* The file name of path without folders and extension. */
KX_API const char* kx_functions_base_name(const char* path);
/* The engine's identifier of a text (a load path or a motion name). */
KX_API uint32_t kx_functions_compute_id(const char* text);

/* ==== offscreen OpenGL context ====================================================== */
/* A headless compatibility-profile context with a pbuffer, for tests, tools and the demo, or a
 * core-profile OpenGL 3.3 one for renderers of buffers and shaders. A context is current on one
 * thread at a time. */

typedef struct kx_offscreen kx_offscreen;

/* Creates a width x height context and makes it current on this thread; null on failure. */
KX_API kx_offscreen* kx_offscreen_create(int32_t width, int32_t height);
/* The same with a core-profile OpenGL 3.3 context, where the render pass cannot draw: the
 * caller draws from the draw data with its own buffers and shaders. */
KX_API kx_offscreen* kx_offscreen_create_core(int32_t width, int32_t height);
/* The address of an OpenGL function by name, as eglGetProcAddress gives it (for loaders of the
 * functions beyond OpenGL 1.1); null for a null or unknown name. */
KX_API void* kx_offscreen_proc_address(const char* name);
/* Makes the context current on this thread; 0 when it is current on another thread or gone. */
KX_API int32_t kx_offscreen_make_current(kx_offscreen* context);
/* Leaves no context current on this thread. */
KX_API void kx_offscreen_release(kx_offscreen* context);
/* Makes the context current on this thread and copies its pbuffer into rgba: width x height
 * pixels of 4 bytes (R, G, B, A), top row first. 0 when size is below width * height * 4 or the
 * context is current on another thread. */
KX_API int32_t kx_offscreen_read_pixels(kx_offscreen* context, uint8_t* rgba, int64_t size);
/* Deletes the context, releasing it first when it is current on this thread; null is ignored. */
KX_API void kx_offscreen_destroy(kx_offscreen* context);
/* Makes the context current on this thread and saves its whole pbuffer, opaque, through the
 * engine's screenshot writer: png, bmp, tga or jpg/jpeg by the path's extension. 1 when the file
 * was written; 0 with the cause otherwise (nothing is written then). */
KX_API int32_t kx_offscreen_save(kx_offscreen* context, const char* path);

/* ==== engine objects ================================================================ */
/* Opaque handles. A model, motion or mesh state handle is borrowed from its owner (the graphics
 * server for loaded models, the model for its motions, the model state for its mesh state) and
 * becomes invalid when the owner deletes it. Every call on a null handle does nothing, answers
 * its failure value and leaves the cause in kx_last_error(). An index outside 0 to
 * num_motions - 1 is refused the same way. Strings out are borrowed from the object that holds
 * them. */

typedef struct kx_model kx_model;
typedef struct kx_motion kx_motion;
typedef struct kx_model_state kx_model_state;
typedef struct kx_mesh_state kx_mesh_state;
typedef struct kx_track_data kx_track_data;
typedef struct kx_md2 kx_md2;

/* Model kinds (kx_*_get_model_type): 0 skeletal, 1 vertex. Motion types: 0 default (track data
 * only), 1 cycle, 2 overlay. Server options: 0 lighting, 1 texturing, 2 depth write, 3 cull back
 * faces. */

/* ==== graphics server =============================================================== */
/* Every call but initialize, is_initialized and destroy needs an initialised server; without one
 * it does nothing and answers 0 or null. reset_options, set_option and update need a current
 * OpenGL context. */

KX_API int32_t kx_server_initialize(void);
KX_API int32_t kx_server_is_initialized(void);
KX_API void kx_server_destroy(void);
KX_API void kx_server_clear_data(void);
/* The identifier of the loaded model, mesh or motion; 0 on failure, with the cause. It is
 * kx_functions_compute_id of the path (of the name, for a motion) unless another loaded resource
 * holds that: then the next free one (+ 1, + 2, ..., skipping 0), as Server::Load describes. */
KX_API uint32_t kx_server_load(const char* path);
KX_API void kx_server_unload(uint32_t id);
/* 1 when a model was loaded from exactly this path, whatever identifier it took; else 0. */
KX_API int32_t kx_server_is_loaded(const char* path);
/* The registered model (vertex or skeletal) with that identifier, or null. */
KX_API kx_model* kx_server_get_model(uint32_t id);
/* A new state of the model, owned by the caller (kx_model_state_destroy); null when no model has
 * that identifier. Each state made takes the next state identifier. */
KX_API kx_model_state* kx_server_get_model_state(uint32_t id);
KX_API void kx_server_update(void);
KX_API void kx_server_attach_mesh_state(const kx_mesh_state* mesh_state);
KX_API void kx_server_remove_mesh_state(const kx_mesh_state* mesh_state);
KX_API void kx_server_clear_meshs(void);
KX_API void kx_server_reset_options(void);
KX_API void kx_server_set_option(uint32_t option, int32_t state);
KX_API int32_t kx_server_is_option(uint32_t option);

/* ==== models ======================================================================== */

KX_API int32_t kx_model_get_model_type(const kx_model* model);
KX_API int32_t kx_model_init_texture(kx_model* model, int32_t generate_texture);
KX_API void kx_model_generate_texture(kx_model* model);
KX_API void kx_model_delete_texture(kx_model* model);
KX_API const char* kx_model_get_name(const kx_model* model);
KX_API uint32_t kx_model_get_id(const kx_model* model);
/* Writes x, y, z into xyz (three floats); 0 when model or xyz is null. */
KX_API int32_t kx_model_get_size(const kx_model* model, float* xyz);
KX_API int32_t kx_model_get_center(const kx_model* model, float* xyz);
/* A skeletal model borrows the motion. A vertex model owns its motions, so it adopts a copy of
 * a vertex motion (name, type, lengths, ramp factor, frame rate, frame indices) and refuses
 * other kinds: 1 when the motion was added. */
KX_API int32_t kx_model_add_motion(kx_model* model, const kx_motion* motion);
/* The first motion with that identifier, or null (no cause: not finding one is no failure). */
KX_API kx_motion* kx_model_get_motion(kx_model* model, uint32_t id);
KX_API int32_t kx_model_get_num_motions(const kx_model* model);
KX_API kx_motion* kx_model_get_motion_at(kx_model* model, int32_t index);

/* Reads a kv1 file (its texture image is BaseName(path).bmp, relative to the current
 * directory); the model is owned by the caller and not registered. Null, with the cause, on
 * failure. */
KX_API kx_model* kx_vertex_model_load(const char* path);
/* 1 when the file was written, 0 otherwise (with the cause). */
KX_API int32_t kx_vertex_model_save(const char* path, const kx_model* model);
/* Deletes a vertex model that nobody owns; 0 (and nothing deleted) for a model the graphics
 * server holds or one of another kind. Null is ignored and answers 1. */
KX_API int32_t kx_vertex_model_destroy(kx_model* model);

/* ==== motions ======================================================================= */

KX_API int32_t kx_motion_get_model_type(const kx_motion* motion);
KX_API int32_t kx_motion_get_motion_type(const kx_motion* motion);
/* 1 makes the motion a cycle, any other value an overlay. */
KX_API void kx_motion_set_motion_type(kx_motion* motion, int32_t type);
KX_API float kx_motion_get_length(const kx_motion* motion);
KX_API float kx_motion_get_attack_length(const kx_motion* motion);
KX_API void kx_motion_set_attack_length(kx_motion* motion, float seconds);
KX_API float kx_motion_get_decay_length(const kx_motion* motion);
KX_API void kx_motion_set_decay_length(kx_motion* motion, float seconds);
KX_API float kx_motion_get_ramp_factor(const kx_motion* motion);
KX_API void kx_motion_set_ramp_factor(kx_motion* motion, float factor);
KX_API void kx_motion_set_default_lengths(kx_motion* motion);
KX_API const char* kx_motion_get_name(const kx_motion* motion);
KX_API uint32_t kx_motion_get_id(const kx_motion* motion);
/* Vertex motions only; another kind answers 0 and is left alone. */
KX_API float kx_vertex_motion_get_fps(const kx_motion* motion);
KX_API void kx_vertex_motion_set_fps(kx_motion* motion, float fps);

/* ==== track data ==================================================================== */

/* The fields of a track data record, in its storage order. */
typedef struct kx_track_fields {
    float attack;
    float decay;
    float delay_start;
    float decay_start;
    float weightfactor;
    float timefactor;
    uint32_t id;
    int32_t motion_type;
    uint32_t appended_id;
    int32_t has_appended;
} kx_track_fields;

/* A new record (id 0, default type, factors 1, no delay, never decaying by itself), owned by the
 * caller; null when memory runs out. */
KX_API kx_track_data* kx_track_data_create(void);
KX_API void kx_track_data_destroy(kx_track_data* data);
/* Writes every field but has_appended; a motion type outside 0 to 2 keeps the stored one. */
KX_API void kx_track_data_set(kx_track_data* data, uint32_t id, int32_t motion_type,
                              float weightfactor, float timefactor, float attack, float decay,
                              float delay_start, float decay_start, uint32_t appended_id);
/* Copies the record's fields into fields; 0 when either pointer is null. */
KX_API int32_t kx_track_data_get(const kx_track_data* data, kx_track_fields* fields);

/* ==== model states ================================================================== */
/* A state must not outlive its model. The track operations take a copy of the record. */

/* Deletes a state made by kx_server_get_model_state, after taking its mesh states out of the
 * server's render lists (a forgotten attachment would otherwise be drawn after it is gone).
 * Null is ignored. */
KX_API void kx_model_state_destroy(kx_model_state* state);
KX_API int32_t kx_model_state_get_model_type(const kx_model_state* state);
/* Advances the state and returns its mesh state (owned by the state), or null when there is
 * nothing to show (a skeletal model without meshes). */
KX_API const kx_mesh_state* kx_model_state_update(kx_model_state* state, float dtime);
/* Advances count distinct states by the same dtime, spread over the machine's cores, and writes
 * the mesh state of states[i] into mesh_states[i], exactly as count calls of
 * kx_model_state_update in array order would. 1 on success; 0, with nothing advanced, when count
 * is negative, an array is null while count is not 0, a state is null or a state appears twice. */
KX_API int32_t kx_model_state_update_all(kx_model_state* const* states, int32_t count, float dtime,
                                         const kx_mesh_state** mesh_states);
KX_API kx_model* kx_model_state_get_model(const kx_model_state* state);
KX_API uint32_t kx_model_state_get_motion_id(const kx_model_state* state, int32_t index);
KX_API const char* kx_model_state_get_motion_name(const kx_model_state* state, int32_t index);
KX_API int32_t kx_model_state_get_num_motions(const kx_model_state* state);
KX_API uint32_t kx_model_state_get_id(const kx_model_state* state);
KX_API uint32_t kx_model_state_get_idle_track_id(const kx_model_state* state);
/* The idle track fills the weight the other tracks leave and times the cycle clock. A vertex
 * state shows its motion; a skeletal state never samples it (that weight goes to the rest pose),
 * so a skeletal state with only an idle track shows its rest pose: kx_model_state_play_motion
 * shows a motion on either kind. */
KX_API int32_t kx_model_state_set_idle_track(kx_model_state* state, const kx_track_data* data);
KX_API int32_t kx_model_state_add_track(kx_model_state* state, const kx_track_data* data);
KX_API int32_t kx_model_state_append_track(kx_model_state* state, const kx_track_data* data);
KX_API void kx_model_state_decay_track(kx_model_state* state, uint32_t track_id);
KX_API void kx_model_state_decay_all_tracks(kx_model_state* state);
KX_API void kx_model_state_remove_track(kx_model_state* state, uint32_t track_id);
KX_API void kx_model_state_remove_all_tracks(kx_model_state* state);
KX_API int32_t kx_model_state_is_track_added(const kx_model_state* state, uint32_t track_id);
/* Shows motion_id as a cycle at full weight, the same way on a vertex and a skeletal state: it
 * becomes the idle track and a cycle of it fades in over fade_seconds (0: at full weight from
 * the next update) while the other cycles fade out over the same time (a cross-fade whose
 * weights add up to 1); with no other cycle showing it shows at once. Overlays play on. A
 * motion playing already plays on. 1 when it plays;
 * 0, with the cause and nothing changed, for a motion the model lacks or a negative or
 * non-finite fade. */
KX_API int32_t kx_model_state_play_motion(kx_model_state* state, uint32_t motion_id,
                                          float fade_seconds);
/* Vertex model states only; another kind answers 0 and is left alone. */
KX_API float kx_vertex_model_state_get_fps(const kx_model_state* state);
KX_API void kx_vertex_model_state_set_fps(kx_model_state* state, float fps);

/* ==== bone masks ==================================================================== */
/* A weight in 0..1 per bone of the mesh a skeletal state poses, attached to one of its tracks:
 * the track's weight at each bone is scaled by the mask's weight there. Where it is 0 the track
 * leaves the bone to the other tracks; a mask of ones changes nothing. */

typedef struct kx_bone_mask kx_bone_mask;

/* A new mask of weight 0 everywhere for the mesh that a skeletal state poses, owned by the
 * caller; null, with the cause, for a vertex state or a model without meshes. It must not
 * outlive that mesh. */
KX_API kx_bone_mask* kx_bone_mask_create(const kx_model_state* state);
/* Deletes a mask from kx_bone_mask_create; null is ignored. */
KX_API void kx_bone_mask_destroy(kx_bone_mask* mask);
/* The first bone with that name and every bone below it get weight (clamped to 0..1); 0, with
 * nothing changed, when no bone has the name. */
KX_API int32_t kx_bone_mask_set_subtree(kx_bone_mask* mask, const char* bone_name, float weight);
/* Each of the count named bones gets weight; 0, with nothing changed, when one is unknown. */
KX_API int32_t kx_bone_mask_set_bones(kx_bone_mask* mask, const char* const* bone_names,
                                      int32_t count, float weight);
/* Bone `bone` (an index into the mesh's bones) gets weight; 0 when it is out of range. */
KX_API int32_t kx_bone_mask_set_weight(kx_bone_mask* mask, int32_t bone, float weight);
/* Every bone gets weight. */
KX_API void kx_bone_mask_fill(kx_bone_mask* mask, float weight);
/* The weight of a bone, 0 out of range. */
KX_API float kx_bone_mask_get_weight(const kx_bone_mask* mask, int32_t bone);
KX_API int32_t kx_bone_mask_num_bones(const kx_bone_mask* mask);
/* Attaches a copy of mask to the track with that identifier, now and whenever it plays again;
 * null takes the mask off. 0 for a vertex state, identifier 0, or a mask of another mesh (and,
 * with a null mask, when the track had none). */
KX_API int32_t kx_skeletal_model_state_set_track_mask(kx_model_state* state, uint32_t track_id,
                                                      const kx_bone_mask* mask);

/* ==== root motion =================================================================== */
/* With root motion on, every update of a skeletal state leaves the root bone over its bind-pose
 * place (its height still moves) and, with take_turn, facing the bind pose's way; the
 * displacement its tracks made is reported instead, for the caller to move the character by. */

/* What one update moved the character by, in the model's axes (y up): a translation in the
 * ground plane (y 0) and a turn about +y in radians, counter-clockwise seen from above. */
typedef struct kx_root_displacement {
    float translation[3];
    float turn;
} kx_root_displacement;

/* Turns root motion on (1) or off (0), with or without the turn; starts from no displacement.
 * 0, with the cause, for a state that is not skeletal. */
KX_API int32_t kx_skeletal_model_state_set_root_motion(kx_model_state* state, int32_t on,
                                                       int32_t take_turn);
/* 1 while root motion is on; 0 otherwise or for a state that is not skeletal. */
KX_API int32_t kx_skeletal_model_state_get_root_motion(const kx_model_state* state);
/* Writes the displacement of the latest update (zero while root motion is off); 0 when a
 * pointer is null or the state is not skeletal. */
KX_API int32_t kx_skeletal_model_state_get_root_displacement(const kx_model_state* state,
                                                             kx_root_displacement* displacement);

/* ==== mesh states =================================================================== */

KX_API int32_t kx_mesh_state_get_model_type(const kx_mesh_state* mesh_state);
KX_API uint32_t kx_mesh_state_get_id(const kx_mesh_state* mesh_state);

/* ==== draw data ===================================================================== */
/* For renderers of their own: what one mesh draws with, built once and shared by every state of
 * its model, and per frame the vertices of a mesh state or, for GPU skinning, its bone palette.
 * A draw vertex is 8 floats: position x, y, z, normal x, y, z, texture coordinate s, t. Indices
 * are triangles, counter-clockwise as the render pass draws them. Pointers into a draw data stay
 * valid until kx_draw_data_destroy; the data must not outlive the model it was made from. */

typedef struct kx_draw_data kx_draw_data;

/* Triangles drawn with one texture (an index for kx_draw_data_get_texture, -1 for none) and one
 * colour (red, green, blue in 0..1): indices first_index to first_index + index_count - 1. */
typedef struct kx_draw_batch {
    uint32_t first_index;
    uint32_t index_count;
    int32_t texture;
    float color[3];
} kx_draw_batch;

/* Up to four bones (indices into the palette) that move a draw vertex; unused entries weigh 0.
 * The weights of a vertex that a bone moves sum to 1; a vertex that no bone moves weighs 0
 * throughout and keeps its bind pose. */
typedef struct kx_bone_influences {
    int32_t bone[4];
    float weight[4];
} kx_bone_influences;

/* One texture of a draw data: width * height * 4 bytes, row after row in the order the engine
 * uploads them to OpenGL (the first row is t = 0), R, G, B, A when red_first is 1, else B, G, R,
 * A. pixels is null once the model's GL texture was made (which frees them); gl_name is that
 * texture, 0 when there is none. Both borrowed from the model. */
typedef struct kx_draw_texture {
    int32_t width;
    int32_t height;
    int32_t red_first;
    uint32_t gl_name;
    const uint8_t* pixels;
} kx_draw_texture;

/* New draw data of the mesh that mesh_state shows (its vertex model, or its skeletal mesh), owned
 * by the caller; null, with the cause, for a null or unknown mesh state. */
KX_API kx_draw_data* kx_draw_data_create(const kx_mesh_state* mesh_state);
/* Deletes draw data from kx_draw_data_create; null is ignored. */
KX_API void kx_draw_data_destroy(kx_draw_data* data);
/* The number of draw vertices; kx_draw_data_fill writes 8 floats for each. */
KX_API int32_t kx_draw_data_num_vertices(const kx_draw_data* data);
/* The index list, *count entries; null with *count 0 for null data. */
KX_API const uint32_t* kx_draw_data_indices(const kx_draw_data* data, int32_t* count);
/* The batches in the order the render pass draws them, *count entries. */
KX_API const kx_draw_batch* kx_draw_data_batches(const kx_draw_data* data, int32_t* count);
/* 0 for a vertex model, 1 for a rigid skeletal mesh, 4 for one skinned by weight. */
KX_API int32_t kx_draw_data_influences_per_vertex(const kx_draw_data* data);
/* One entry per draw vertex of a skeletal mesh, *count entries; null with 0 for vertex models. */
KX_API const kx_bone_influences* kx_draw_data_influences(const kx_draw_data* data, int32_t* count);
/* The number of textures the batches index. */
KX_API int32_t kx_draw_data_num_textures(const kx_draw_data* data);
/* Writes texture `index` into texture; 0 for a null pointer or an index out of range. */
KX_API int32_t kx_draw_data_get_texture(const kx_draw_data* data, int32_t index,
                                        kx_draw_texture* texture);
/* Writes the current vertices of mesh_state (a state of the data's own model) into vertices,
 * which holds float_count floats; allocates nothing. 1 on success; 0, writing nothing, for a
 * mesh state of another model, one not updated yet, or fewer than 8 floats per vertex. */
KX_API int32_t kx_draw_data_fill(const kx_draw_data* data, const kx_mesh_state* mesh_state,
                                 float* vertices, int32_t float_count);
/* The bone palette of a skeletal mesh state: *bone_count matrices of 16 floats, row after row,
 * each bone's world matrix as the latest update composed it, then, for a mesh that lists a
 * vertex under several bones, one product of world matrices per such chain of bones (so
 * *bone_count can exceed the mesh's bones; the influences index them); a bind position p of a
 * vertex with
 * bones b and weights w moves to the sum of w * (p, 1) * palette[b] (row vectors; in GLSL,
 * uploaded untransposed, M * vec4(p, 1)), and its normal by the upper 3x3 part the same way.
 * Valid until the next update of that state or its destruction. Null with 0 for a vertex mesh
 * state. */
KX_API const float* kx_mesh_state_bone_palette(const kx_mesh_state* mesh_state,
                                               int32_t* bone_count);
/* Whether updates of a skeletal mesh state move its vertices (1, the default) or only compose
 * the bone palette (0), for callers that skin on the GPU: the palette is the same either way, and
 * the positions and normals keep what the last skinning left (the bind pose when there was
 * none). 1 when set; 0, with the cause, for a vertex mesh state or a null one. */
KX_API int32_t kx_mesh_state_set_skin_vertices(kx_mesh_state* mesh_state, int32_t skin);

/* ==== sockets and inverse kinematics ================================================ */
/* For skeletal model states (another kind answers -1 or 0 with the cause). Bones are indices
 * into the bones of the mesh the state poses, as kx_skeletal_state_find_bone gives them. Points
 * and directions are in the model's space, the space of the skinned vertices; matrices are 16
 * floats, row after row, for row vectors (p' = (p, 1) * M; uploaded untransposed to GLSL,
 * M * vec4(p, 1)). */

/* The index of the first bone named name, or -1. */
KX_API int32_t kx_skeletal_state_find_bone(const kx_model_state* state, const char* name);
/* The index of the first bone whose identifier (the one motions address it by) is bone_id, or
 * -1. */
KX_API int32_t kx_skeletal_state_find_bone_id(const kx_model_state* state, uint32_t bone_id);
/* A socket: writes into world the world matrix that bone skinned its vertices with in the latest
 * update (the identity before the first), inverse kinematics included. 1, or 0 with the cause
 * for a bone out of range. */
KX_API int32_t kx_skeletal_state_get_socket(const kx_model_state* state, int32_t bone,
                                            float* world);
/* Writes into frame the bone's own frame in the bind pose: the bone's origin at (0, 0, 0), +z
 * along the bone towards its target, +y towards its up point, taken into the model's bind pose.
 * A grip in the bone's frame followed by it is a grip in the bind pose. 1, or 0 with the cause
 * for a bone out of range. */
KX_API int32_t kx_skeletal_state_get_bone_frame(const kx_model_state* state, int32_t bone,
                                                float* frame);
/* Where a prop's vertices go in the character's model space: its offset (the grip, in the bind
 * pose), then the socket; out = offset * socket. out may be either input. */
KX_API void kx_socket_place(const float* offset, const float* socket, float* out);
/* Adds a two-bone chain (upper, middle, end: each the parent of the next) whose end joint
 * reaches for a target; joints are the bones' origins. Its weight starts at 0, its pole at
 * (0, 0, 1). The job's index, or -1 with the cause for bones that are no such chain. */
KX_API int32_t kx_skeletal_state_add_two_bone_ik(kx_model_state* state, int32_t upper,
                                                 int32_t middle, int32_t end);
/* Adds an aim job that turns bone so that its forward axis (x, y, z, in the model's bind pose,
 * not zero) points at a target. Its weight starts at 0. The job's index, or -1 with the cause. */
KX_API int32_t kx_skeletal_state_add_aim_ik(kx_model_state* state, int32_t bone, float x, float y,
                                            float z);
/* Sets a job's target and weight (clamped to 0 to 1; 0 leaves the pose exactly as the tracks
 * made it). Jobs run in every update after the pose and before the skin, in the order added. 1,
 * or 0 with the cause for no such job. */
KX_API int32_t kx_skeletal_state_set_ik_target(kx_model_state* state, int32_t job, float x, float y,
                                               float z, float weight);
/* Sets the direction a two-bone job's middle joint bends towards (its part along the reach does
 * not count). 1, or 0 with the cause for no such job. */
KX_API int32_t kx_skeletal_state_set_ik_pole(kx_model_state* state, int32_t job, float x, float y,
                                             float z);
/* Removes every job of the state. */
KX_API void kx_skeletal_state_clear_ik(kx_model_state* state);

/* ==== MD2 import ==================================================================== */

/* Reads an MD2 file into a new model owned by the caller; null, with the cause, on failure. */
KX_API kx_md2* kx_md2_load(const char* path);
KX_API void kx_md2_destroy(kx_md2* md2);
/* A new vertex model of the MD2 model, owned by the caller and not registered (its texture names
 * an image but holds none); null for a null md2. */
KX_API kx_model* kx_export_to_vertex_model(const kx_md2* md2);

/* ==== image limits ================================================================== */

/* The pixel budget of every image reader (textures of models included): a file asking for more
 * pixels than this is refused from its header, before anything is allocated, with a cause that
 * names the budget. The default is 134217728 (128 Mi pixels: 16384 x 8192 still reads); the fixed
 * limits (32768 a side, 1 GiB of pixels) hold whatever the budget. One budget for the process. */
/* Sets the budget: 1, or 0 with the cause for a budget below 1. */
KX_API int32_t kx_image_set_pixel_budget(int64_t pixels);
KX_API int64_t kx_image_get_pixel_budget(void);
/* The mesh texture budget: the pixels of all the texture entries of one skeletal mesh together
 * (an image named by several entries counts once per entry, as each holds its own copy; it is
 * decoded once). An image that would take the mesh past it is refused from its header, before it
 * is decoded, and the load fails with a cause that names the budget. The default is 268435456
 * (256 Mi pixels, 1 GiB of RGBA). One budget for the process. */
/* Sets the budget: 1, or 0 with the cause for a budget below 1. */
KX_API int32_t kx_image_set_mesh_texture_budget(int64_t pixels);
KX_API int64_t kx_image_get_mesh_texture_budget(void);

/* ==== view: camera and light ======================================================= */
/* The viewport, a perspective projection, a camera that frames a box from an orbit angle, and
 * one directional light plus ambient, set in the current context's fixed-function state (the
 * render pass sets none of them). Angles are in degrees; the light's direction is in eye space,
 * pointing towards the light. */

typedef struct kx_view {
    int32_t x, y, width, height; /* the viewport */
    float lo[3], hi[3];          /* the box to frame, model space, y up */
    float azimuth;               /* around the up axis: 0 from the front (+z), 90 from +x */
    float elevation;             /* above the box's centre */
    float fov_y;                 /* vertical field of view, above 0 and below 180 */
    float margin;                /* room around the fitted box or sphere */
    int32_t fit;                 /* 0: the box's upright side fills the frame; 1: its sphere */
    float aim_lift;              /* the camera aims this many radii above the box's centre */
    float light_direction[3];
    float light_diffuse[3];
    float ambient[3];
    float background[4]; /* the viewport is cleared to it first when clear is 1 */
    int32_t clear;
} kx_view;

/* Fills view with the defaults: a width x height viewport at (0, 0), the box -1 to 1, seen from
 * the front a little from above, light from over the viewer's left shoulder. */
KX_API void kx_view_defaults(kx_view* view, int32_t width, int32_t height);
/* Sets lo, hi and azimuth to frame the model over one pass of motion motion_index (sampled at
 * several times), or at rest for -1, seen from its broader side at rest. 1 on success; 0 with the
 * cause for an index outside -1 to num_motions - 1. */
KX_API int32_t kx_view_frame(kx_model* model, int32_t motion_index, kx_view* view);
/* Sets the view in the current context: 1, or 0 with the cause for an empty viewport, a field
 * that is not finite or a field of view outside 0 to 180 degrees (nothing is set then). */
KX_API int32_t kx_view_set(const kx_view* view);

#ifdef __cplusplus
}
#endif

#endif
