// `kxtool sample DIR`: writes the built-in sample character, generated here and the same on
// every run: hero.md2 with its skin hero.bmp, hero.kv1 converted from it by the engine's own
// importer, and the skeletal version hero.km1 + idle/walk/run/wave.km2 + hero.km3.
#include <filesystem>
#include <iostream>

#include "command.h"
#include "output.h"
#include "sample/sample_files.h"
#include "sample/sample_geometry.h"
#include "sample/sample_motions.h"

namespace kxtool {
namespace {

namespace fs = std::filesystem;

// Goes by the names in SampleFileNames and asks the disk for each size, so the listing shows what
// was written rather than what was meant. A file whose size can't be read stays in the list with
// the system's message and leaves the run successful.
void Report(const fs::path& dir) {
    uintmax_t total = 0;
    for (const std::string& name : sample::SampleFileNames()) {
        std::error_code ec;
        const uintmax_t size = fs::file_size(dir / name, ec);
        // On failure file_size returns the largest uintmax_t, and adding that would wrap the total
        // round; such a file counts as 0 instead.
        total += ec ? 0 : size;
        std::cout << (dir / name).string() << " "
                  << (ec ? "(size unknown: " + ec.message() + ")" : Count(size, "byte")) << "\n";
    }
    const sample::Character& hero = sample::Hero();
    std::cout << "sample: " << Count(hero.positions.size(), "vertex", "vertices") << ", "
              << Count(hero.Triangles().size(), "triangle") << ", "
              << Count(hero.bones.size(), "bone") << "; motions";
    for (const sample::Action& a : sample::Actions()) std::cout << " " << a.name;
    std::cout << "; " << Count(total, "byte") << " in all\n";
}

int RunSample(const std::vector<std::string>& args) {
    if (args.size() != 1)
        return UsageError("sample: give the folder to write into");
    const fs::path dir(args[0]);
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The error code decides, not the return value: create_directories also returns false when the
    // folder is already there, which is fine here.
    if (ec)
        return Fail("sample: cannot make folder " + dir.string() + ": " + ec.message());
    std::string error;
    // WriteSample expects the folder to exist, so this comes after create_directories; the report
    // follows only a complete write, since it lists the full set of names.
    if (!sample::WriteSample(dir.string(), error))
        return Fail("sample: " + error);
    Report(dir);
    return kOk;
}

const RegisterCommand kSample(
    {"sample", "kxtool sample DIR", "write the built-in sample character in every format",
     "Writes the built-in sample character into DIR (made if missing), the same bytes on every\n"
     "run: hero.md2 (frames idle01.., walk01.., run01.., wave01..) with its skin hero.bmp,\n"
     "hero.kv1 converted from it, and the skeletal version hero.km1, idle.km2, walk.km2,\n"
     "run.km2, wave.km2 and the manifest hero.km3. Textures and manifest lines are looked for\n"
     "relative to the current directory, then beside the file that names them.",
     RunSample});

}  // namespace
}  // namespace kxtool
