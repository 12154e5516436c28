// Writes the sample character as an MD2 file: one frame per key frame of each action, named so
// that the importer's naming rule gathers them into one motion per action.
#pragma once

#include <string>

namespace kxtool::sample {

// Frame names of the form idle01 .. idle16: the importer strips the number.
std::string FrameName(const std::string& action, int frame);
// False when the file cannot be written; no half-written file is left behind.
bool WriteMd2(const std::string& path, const std::string& skinName);

}  // namespace kxtool::sample
