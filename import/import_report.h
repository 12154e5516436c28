// What an import could not carry over exactly: one line per loss, in the order the importer met
// them. An approximation keeps something close to the source; a thing left out is not in the
// written files at all. kxtool prints each as one "approximated: " or "left out: " line and
// gives the same list under --json.
#pragma once

#include <string>
#include <vector>

struct aiScene;

namespace kx::import {

struct ImportReport {
    enum class Kind { kApproximated, kLeftOut };
    struct Entry {
        Kind kind;
        std::string text;
    };
    std::vector<Entry> entries;

    void Approximated(std::string text) {
        entries.push_back({Kind::kApproximated, std::move(text)});
    }
    void LeftOut(std::string text) { entries.push_back({Kind::kLeftOut, std::move(text)}); }
    // Whether some entry of the kind holds `part`.
    bool Mentions(Kind kind, const std::string& part) const;
};

// Notes what of the scene neither kind of written model holds: the texture coordinate sets
// after the first, cameras and lights.
void NoteSceneExtras(const aiScene& scene, ImportReport& report);

// "approximated" or "left out", the label of the printed line.
const char* Label(ImportReport::Kind kind);
// "approximated: TEXT", as kxtool prints the entry.
std::string Line(const ImportReport::Entry& entry);

}  // namespace kx::import
