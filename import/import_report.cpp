#include "import/import_report.h"

#include <algorithm>

namespace kx::import {

bool ImportReport::Mentions(Kind kind, const std::string& part) const {
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
        return e.kind == kind && e.text.find(part) != std::string::npos;
    });
}

const char* Label(ImportReport::Kind kind) {
    return kind == ImportReport::Kind::kApproximated ? "approximated" : "left out";
}

std::string Line(const ImportReport::Entry& entry) {
    return std::string(Label(entry.kind)) + ": " + entry.text;
}

}  // namespace kx::import
