/*
 * Renders a skeleton and its frames as MD5 animation text. Md5AnimText counts the animated
 * components for the header, has the two helpers append the hierarchy, bounds and base frame, then
 * writes one block per frame. An animated joint stands for three components in the header's total,
 * in the hierarchy's start indices and in the frame values, and these must stay in step.
 */
#include "support/md5_anim_file.h"

#include <sstream>

namespace kx::test {

namespace {

// The format's bits 1, 2 and 4 animate the position; left clear, they keep it at the base frame.
constexpr int kOrientationFlags = 8 | 16 | 32;  // x, y and z of the orientation

void WriteHierarchy(const Md5AnimFields& fields, std::ostream& out) {
    out << "hierarchy {\n";
    // Index of the joint's first value within a frame: a still joint followed by two animated ones
    // gets 0, 0 and 3.
    int next = 0;
    for (const Md5AnimJoint& joint : fields.joints) {
        const int flags = joint.animatedOrientation ? kOrientationFlags : 0;
        out << "\t\"" << joint.name << "\" " << joint.parent << ' ' << flags << ' '
            << (flags ? next : 0) << '\n';
        next += flags ? 3 : 0;
    }
    out << "}\n\n";
}

void WriteBaseFrame(const Md5AnimFields& fields, std::ostream& out) {
    out << "bounds {\n";
    for (size_t f = 0; f < fields.frames.size(); ++f) out << "\t( -64 -64 -64 ) ( 64 64 64 )\n";
    out << "}\n\nbaseframe {\n";
    for (const Md5AnimJoint& joint : fields.joints)
        out << "\t( " << joint.position[0] << ' ' << joint.position[1] << ' ' << joint.position[2]
            << " ) ( " << joint.orientation[0] << ' ' << joint.orientation[1] << ' '
            << joint.orientation[2] << " )\n";
    out << "}\n\n";
}

}  // namespace

std::string Md5AnimText(const Md5AnimFields& fields) {
    size_t components = 0;
    for (const Md5AnimJoint& joint : fields.joints) components += joint.animatedOrientation ? 3 : 0;
    std::ostringstream out;
    // Nine significant digits bring any float back unchanged from text; the default six do not.
    out.precision(9);
    out << "MD5Version 10\ncommandline \"\"\n\nnumFrames " << fields.frames.size() << "\nnumJoints "
        << fields.joints.size() << "\nframeRate " << fields.frameRate << "\nnumAnimatedComponents "
        << components << "\n\n";
    WriteHierarchy(fields, out);
    WriteBaseFrame(fields, out);
    for (size_t f = 0; f < fields.frames.size(); ++f) {
        out << "frame " << f << " {\n\t";
        // Each frame must supply as many values as the header announced.
        for (float value : fields.frames[f]) out << value << ' ';
        out << "\n}\n\n";
    }
    return out.str();
}

}  // namespace kx::test
