/*
 * Turns one scene file into an engine character on disk: a km1 mesh, a km2 per animation, their
 * images and a km3 that names the mesh and motions. ImportFile drives it: it checks the options,
 * makes the folder, reads the scene through ReadScene and then picks a path. A scene with morph
 * animation and no skinning goes to ImportMorphScene; any other is converted in memory by
 * ConvertScene and saved by WriteFiles. The steps share one Character, which collects the data
 * along with its report, summary and notes, and an error string set on failure. Images reach the
 * disk during conversion, before the other files, so a failed save has to remove them too.
 */
#include "import/importer.h"

#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "foundation/output_file.h"
#include "import/mesh_builder.h"
#include "import/morph_builder.h"
#include "import/motion_builder.h"
#include "import/skeleton.h"
#include "import/textures.h"
#include "import/up_axis.h"

namespace kx::import {

namespace fs = std::filesystem;

namespace {

// Triangulation splits polygons but leaves points and lines as they are, which is why faces are
// still tested for three indices later. Normals are generated just for meshes that bring none, and
// validation makes a malformed scene fail the read instead of reaching the builders.
constexpr unsigned kReadFlags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                                aiProcess_GenSmoothNormals | aiProcess_ValidateDataStructure;

// File names keep letters, digits, '-' and '_'; the server takes a motion's name from its file
// name up to the first dot, so dots go too.
std::string FileSafe(const std::string& text) {
    // Works byte by byte, so a letter stored as two UTF-8 bytes becomes two underscores in the C
    // locale, and "walk.01" becomes "walk_01". Different inputs can therefore give the same
    // result, and empty text stays empty; callers deal with both.
    std::string out;
    // The loop variable is unsigned because std::isalnum is undefined for negative values, which a
    // plain char can hold.
    for (unsigned char c : text) out += std::isalnum(c) || c == '-' || c == '_' ? char(c) : '_';
    return out;
}

// Convert refuses a scene for which this is 0, as one of points and lines alone would give a mesh
// without faces.
size_t TriangleCount(const aiScene& scene) {
    size_t n = 0;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m)
        for (unsigned f = 0; f < scene.mMeshes[m]->mNumFaces; ++f)
            n += scene.mMeshes[m]->mFaces[f].mNumIndices == 3;
    return n;
}

// The diagonal of the box around the mesh's positions, the model's size against which bones and
// motions are built. A box of 3 x 4 x 0 gives 5. An empty mesh, or one shrunk to nearly a point,
// gives 1.0, so that the result is not zero.
double Reach(const graphics::SkeletalMesh& mesh) {
    if (mesh.positions.empty())
        return 1.0;
    math::V3 lo = mesh.positions.front(), hi = lo;
    for (const math::V3& p : mesh.positions) {
        lo = math::V3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = math::V3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    // Widening the first operand makes each subtraction run in double, so far apart floats neither
    // overflow nor lose digits.
    const double size = Length(Vec3{double(hi.x) - lo.x, double(hi.y) - lo.y, double(hi.z) - lo.z});
    return size > 1e-6 ? size : 1.0;
}

void NoteMeshCounts(const MeshCounts& counts, Character& character) {
    if (counts.trimmedVertices)
        character.report.Approximated(std::to_string(counts.trimmedVertices) +
                                      " vertices had more than four joint weights: the smallest "
                                      "were dropped and the rest scaled to sum 1");
    if (counts.rebasedVertices)
        character.report.Approximated(
            std::to_string(counts.rebasedVertices) +
            " weighted vertices span a joint whose bind frame was moved to the skeleton: their "
            "lighter joints' shares follow the skeleton's bind");
    if (counts.unweightedVertices)
        character.report.Approximated(
            std::to_string(counts.unweightedVertices) +
            " vertices had no joint weight: they follow their mesh's node");
    if (counts.tiledFaces)
        character.report.Approximated(std::to_string(counts.tiledFaces) +
                                      " faces span more than one repeat of their texture: the "
                                      "engine clamps it at the edge");
    if (counts.skippedFaces)
        character.report.LeftOut(std::to_string(counts.skippedFaces) +
                                 " points and lines (the mesh holds triangles only)");
}

// Gives each animation a file-safe name not yet in `used`, and adds it there. "run.a" and "run_a"
// both clean up to "run_a", so the second becomes "run_a_2"; were that taken as well, "run_a_3"
// would be tried. A nameless animation at index 3 is called "animation3".
std::string MotionName(const aiAnimation& animation, unsigned index, std::set<std::string>& used) {
    std::string base = FileSafe(animation.mName.C_Str());
    if (base.empty())
        base = "animation" + std::to_string(index);
    std::string name = base;
    // The insert is both test and reservation: it fails while the name is taken, and the first one
    // that succeeds is already recorded when the loop ends.
    for (int n = 2; !used.insert(name).second; ++n) name = base + "_" + std::to_string(n);
    return name;
}

void NoteMotionCounts(const std::string& name, const MotionCounts& counts, size_t bones,
                      const ImportOptions& options, Character& character) {
    std::ostringstream note;
    if (counts.resampledTracks) {
        note << "motion '" << name << "': " << counts.resampledTracks << " of " << bones
             << " bone tracks resampled at " << options.fps
             << " fps between the source's keys (linear segments cannot follow its curves)";
        character.report.Approximated(note.str());
    }
    // Smaller shear is treated as rounding left by the decomposition and goes unreported.
    if (counts.shear > 1e-4) {
        // The stream is shared with the note above, so its text is emptied first or this line
        // would repeat that one.
        note.str("");
        note << "motion '" << name << "': shear up to " << counts.shear
             << " dropped (the pose holds position, rotation and scale only)";
        character.report.Approximated(note.str());
    }
    if (counts.guessedTickRate)
        character.report.Approximated(
            "motion '" + name + "': the file gives no tick rate, 25 ticks per second assumed");
}

// Lower case, so that names telling apart only by case (two files on a case-blind disk) count
// as one.
std::string Folded(const std::string& text) {
    std::string out = text;
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The files that an earlier import of this model wrote into outDir: those its km3 names.
std::set<std::string> OwnFiles(const std::string& outDir, const std::string& name) {
    std::set<std::string> own;
    // Without an earlier km3 the stream does not open, the loop ends at once and the set is empty:
    // then no file in the folder counts as this model's own.
    std::ifstream manifest(fs::path(outDir) / (name + ".km3"));
    for (std::string line; std::getline(manifest, line);) {
        // A manifest with CRLF line ends leaves a '\r' on each line, which would keep its names
        // from matching those in the folder.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        own.insert(Folded(line));
    }
    return own;
}

// The motion files keep their animations' own names when each of them can stand alone: every
// animation has a distinct, non-empty name that is a file name as it stands (letters, digits,
// '-' and '_'), their motion ids differ, and no file of another model in outDir has that name.
// Otherwise every file keeps the model's name in front, so that nothing is overwritten.
// Empty when they hold, else why not.
std::string OwnNamesFail(const aiScene& scene, const std::string& outDir,
                         const std::string& name) {
    // Holds folded file names such as "walk.km2", the same form in which the folder's entries are
    // looked up below.
    std::set<std::string> names;
    std::set<uint32_t> ids;
    for (unsigned a = 0; a < scene.mNumAnimations; ++a) {
        const std::string own = scene.mAnimations[a]->mName.C_Str();
        if (own.empty())
            return "animation " + std::to_string(a) + " has no name";
        if (FileSafe(own) != own)
            return "'" + own + "' is no file name as it stands";
        // Names are compared without case, so "Walk" and "walk" clash here. The ids are checked
        // apart from the names because two different names can still hash to one id.
        if (!names.insert(Folded(own + ".km2")).second ||
            !ids.insert(io::functions::ComputeID(own)).second)
            return "two animations are named '" + own + "'";
    }
    const std::set<std::string> mine = OwnFiles(outDir, name);
    std::error_code ec;
    // With an error code given, a folder that cannot be opened yields an empty range instead of
    // throwing; the last return then turns that error into a reason to keep the prefix.
    for (const fs::directory_entry& entry : fs::directory_iterator(outDir, ec)) {
        const std::string file = entry.path().filename().string();
        // A clash with a file listed in this model's own km3 is allowed, so importing the same
        // model again may replace its motions under the same names.
        if (names.count(Folded(file)) && !mine.count(Folded(file)))
            return (fs::path(outDir) / file).string() + " is another model's";
    }
    return ec ? "cannot list " + outDir : "";
}

void AddMotions(const aiScene& scene, const Skeleton& skeleton, const std::string& outDir,
                const std::string& name, const ImportOptions& options, double reach,
                Character& character) {
    std::set<std::string> used;
    const std::string keepPrefix = OwnNamesFail(scene, outDir, name);
    // With no animations the check can succeed with nothing to name, so their number is tested as
    // well.
    const bool ownNames = scene.mNumAnimations && keepPrefix.empty();
    for (unsigned a = 0; a < scene.mNumAnimations; ++a) {
        const aiAnimation& animation = *scene.mAnimations[a];
        ImportedMotion imported;
        imported.sourceName = animation.mName.C_Str();
        // When the source's names are kept, the checks have shown them distinct and file-safe, so
        // this returns them unchanged.
        const std::string motionName = MotionName(animation, a, used);
        // For model "hero" and animation "walk" the file is "walk.km2" or "hero_walk.km2".
        imported.fileName = (ownNames ? motionName : name + "_" + motionName) + ".km2";
        MotionCounts counts;
        imported.motion = BuildMotion(scene, animation, skeleton, {options.fps, reach}, counts);
        // Name and id come from the final file name, prefix included, because the server names a
        // motion after its file. The id is computed from the name, so the name must be set first.
        imported.motion->name = io::functions::BaseName(imported.fileName);
        imported.motion->id = io::functions::ComputeID(imported.motion->name);
        NoteMotionCounts(imported.motion->name, counts, skeleton.nodes.size(), options, character);
        std::ostringstream line;
        line << imported.fileName << " (motion '" << imported.motion->name << "', "
             << imported.motion->GetLength() << " s, " << imported.motion->boneTracks.size()
             << " bone tracks, " << counts.keys << " keys)";
        character.summary.push_back(line.str());
        // Moves the motion away, so the summary line that reads it has to be built before this.
        character.motions.push_back(std::move(imported));
    }
    if (!scene.mNumAnimations)
        character.report.Approximated("the file holds no animation: the model shows its bind pose");
    if (ownNames) {
        character.notes.push_back("motions keep the source's names, without '" + name +
                                  "_' in front:");
        for (const ImportedMotion& motion : character.motions)
            character.notes.push_back("  '" + motion.sourceName + "' -> motion " +
                                      motion.motion->name);
    } else if (scene.mNumAnimations) {
        character.notes.push_back("motions keep '" + name + "_' in front: " + keepPrefix);
    }
}

// Newlines stand between the lines and not after the last. Success needs the open, the write and
// the Commit to succeed in turn; after a failed write Commit is not called.
bool WriteManifest(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    io::OutputFile out(path);
    return out && out.Write(text.data(), text.size()) && out.Commit();
}

// The km1, the km2 files and the km3 naming them; a file that fails removes the ones before it.
bool WriteFiles(const std::string& outDir, const std::string& name, const Character& character,
                std::string& error) {
    const fs::path dir(outDir);
    // The mesh comes first, then the motions in scene order. Each name is added before its save is
    // tried, so after a failure the last entry is the file that failed.
    std::vector<std::string> manifest{name + ".km1"};
    bool written = graphics::SkeletalMesh::Save((dir / manifest[0]).string(), &character.mesh);
    for (size_t m = 0; written && m < character.motions.size(); ++m) {
        const ImportedMotion& motion = character.motions[m];
        manifest.push_back(motion.fileName);
        written =
            graphics::SkeletalMotion::Save((dir / motion.fileName).string(), motion.motion.get());
    }
    if (!written) {
        error = "cannot write " + (dir / manifest.back()).string() + ": " + io::LastError();
        // Taken off after the message has used it, which leaves just the files that were saved for
        // the removal below.
        manifest.pop_back();
    } else if (!WriteManifest((dir / (name + ".km3")).string(), manifest)) {
        error = "cannot write " + (dir / (name + ".km3")).string();
        written = false;
    }
    std::error_code ec;
    // Goes even when this run never got to write it: a km3 from an earlier import would otherwise
    // name files that are removed here.
    if (!written)
        fs::remove(dir / (name + ".km3"), ec);
    for (size_t i = 0; !written && i < manifest.size(); ++i) fs::remove(dir / manifest[i], ec);
    return written;
}

}  // namespace

// The scene belongs to `importer` and is valid only as long as that lives and reads no other file.
// On failure the result is null, `turned` is left untouched and the importer holds the error text.
const aiScene* ReadScene(Assimp::Importer& importer, const std::string& path,
                         std::string* turned) {
    // Pivots kept as helper nodes would become bones of their own.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    const aiScene* scene = importer.ReadFile(path, kReadFlags);
    if (!scene)
        return nullptr;
    // The importer owns the scene it made and hands it out as const; turning it in place keeps
    // every later reader of it (the tests' reference poses too) in the engine's coordinates.
    const std::string said = StandUp(*const_cast<aiScene*>(scene), path);
    if (turned)
        *turned = said;
    return scene;
}

namespace {

// Fills `character` from the scene. The order matters: mesh and motions need the skeleton, the
// mesh needs the images, and bones and motions need the size measured on the finished mesh.
bool Convert(const aiScene& scene, const std::string& sourceDir, const std::string& outDir,
             const std::string& name, const ImportOptions& options, Character& character,
             std::string& error) {
    // Tested before anything is written, so a scene without triangles leaves no images behind.
    if (!scene.mRootNode || !scene.mNumMeshes || !TriangleCount(scene)) {
        error = "the file holds no mesh with triangles";
        return false;
    }
    Skeleton skeleton;
    BuildSkeleton(scene, skeleton, character.report);
    WrittenImages images = WriteImages(scene, sourceDir, outDir, name, character.report);
    if (!AddPlainImage(images, outDir, name))
        character.report.Approximated(
            "cannot write the white image of the untextured materials: their faces draw tinted "
            "by the texture drawn before them");
    // Recorded so that ImportFile can delete these images if saving the model fails later.
    character.images = images.fileNames;
    graphics::SkeletalMesh& mesh = character.mesh;
    // Sets the number of bones, one per skeleton node; WriteBones fills them in once the mesh's
    // size is known.
    mesh.bones.resize(skeleton.nodes.size());
    MeshCounts counts;
    std::vector<int32_t> firsts;
    BuildMesh(scene, skeleton, images, mesh, counts, firsts);
    // `firsts` runs parallel to the skeleton's mesh uses. If the first use has 100 vertices and
    // the second starts at 100, source vertex 5 of the second was written at 105.
    for (size_t i = 0; i < skeleton.meshes.size(); ++i)
        character.instances.push_back({skeleton.meshes[i].mesh,
                                       skeleton.meshes[i].node->mName.C_Str(), firsts[i]});
    character.notes.push_back(std::to_string(character.instances.size()) +
                              " mesh instances (uses of the file's " +
                              std::to_string(scene.mNumMeshes) +
                              " meshes by nodes: unskinned ones placed by their node, skinned "
                              "ones by their joints)");
    NoteMeshCounts(counts, character);
    const double reach = Reach(mesh);
    WriteBones(skeleton, reach, mesh.bones);
    std::ostringstream line;
    line << name << ".km1 (" << mesh.positions.size() << " vertices, " << mesh.faces.size()
         << " triangles, " << mesh.bones.size() << " bones, " << mesh.materials.size()
         << " materials, " << mesh.textures.size() << " textures)";
    character.summary.push_back(line.str());
    for (const std::string& image : images.fileNames) character.summary.push_back(image);
    AddMotions(scene, skeleton, outDir, name, options, reach, character);
    if (const std::string morphs = LeftOutMorphs(scene); !morphs.empty())
        character.report.LeftOut(morphs);
    NoteSceneExtras(scene, character.report);
    return true;
}

}  // namespace

// Scenes too large for memory end the import instead of the program.
bool ConvertScene(const aiScene& scene, const std::string& sourceDir, const std::string& outDir,
                  const std::string& name, const ImportOptions& options, Character& character,
                  std::string& error) {
    // std::bad_alloc and std::length_error both derive from std::exception, so either ends up as
    // error text. `character` may be partly filled by then and should not be used after a false
    // return.
    try {
        return Convert(scene, sourceDir, outDir, name, options, character, error);
    } catch (const std::exception& e) {
        error = std::string("the scene does not fit in memory (") + e.what() + ")";
        return false;
    }
}

bool ImportFile(const std::string& input, const std::string& outDir, const ImportOptions& options,
                Character& character, std::string& error) {
    // The stem drops just the last extension: "models/hero.v2.fbx" gives "hero.v2", which becomes
    // "hero_v2". A name given in the options is cleaned in the same way.
    const std::string name =
        FileSafe(options.name.empty() ? fs::path(input).stem().string() : options.name);
    // Written as !(fps > 0) so that NaN is refused along with zero and negative rates; infinity
    // passes that test and is caught by isfinite.
    if (name.empty() || !(options.fps > 0) || !std::isfinite(options.fps)) {
        error = name.empty() ? "the model needs a name" : "the frame rate must be positive";
        return false;
    }
    std::error_code ec;
    // The outcome is judged by the folder check that follows, so a folder that already exists is
    // fine and a plain file of that name is an error.
    fs::create_directories(outDir, ec);
    if (!fs::is_directory(outDir, ec)) {
        error = "cannot make the folder " + outDir;
        return false;
    }
    // Has to outlive every use of `scene`, which it owns.
    Assimp::Importer importer;
    std::string turned;
    const aiScene* scene = ReadScene(importer, input, &turned);
    if (!scene) {
        error = "cannot read " + input + ": " + importer.GetErrorString();
        return false;
    }
    if (!turned.empty())
        character.notes.push_back(turned);
    const std::string parent = fs::path(input).parent_path().string();
    // A bare file name has no parent path, so its images are looked for from the current folder.
    const std::string sourceDir = parent.empty() ? "." : parent;
    // Shapes blended without joints play as whole frames of a vertex model.
    if (HasMorphAnimation(*scene) && !HasSkinning(*scene)) {
        // This branch returns without WriteFiles. A scene with both morphs and skinning does not
        // come here: it is converted below, where the morphs are reported as left out.
        if (ImportMorphScene(*scene, sourceDir, outDir, name, options, character, error))
            return true;
        error = input + ": " + error;
        return false;
    }
    if (!ConvertScene(*scene, sourceDir, outDir, name, options, character, error)) {
        error = input + ": " + error;
        return false;
    }
    // WriteFiles removes its own files when it fails, but the images were written during the
    // conversion and are unknown to its manifest, so they are removed here.
    if (!WriteFiles(outDir, name, character, error)) {
        // A half-written character would load as something else; what this import wrote goes.
        for (const std::string& image : character.images) fs::remove(fs::path(outDir) / image, ec);
        return false;
    }
    // The count is the motions plus the km1, as listed in the km3: three motions give "4 files".
    // Images and the km3 itself are not counted.
    character.summary.push_back(name + ".km3 (" + std::to_string(character.motions.size() + 1) +
                                " files, relative to the folder)");
    return true;
}

}  // namespace kx::import
