#include "md2/export.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "foundation/last_error.h"

namespace kx::md2 {

namespace {

// The motions made so far, by name. A file may give every frame a name of its own, so a search
// through the model's motions per frame would grow with the square of the frame count.
using MotionsByName = std::unordered_map<std::string, graphics::VertexMotion*>;

graphics::VertexMotion* FindOrAddMotion(graphics::VertexModel& model, MotionsByName& byName,
                                        const std::string& name) {
    graphics::VertexMotion*& motion = byName[name];
    if (!motion)
        motion = model.AdoptMotion(std::make_unique<graphics::VertexMotion>(name));
    return motion;
}

}  // namespace

// Names such as stand01 ... stand40 count their frames with zero-padded numbers: as many
// characters as the name has zeros, plus one, are taken as the number, before any space.
std::string Export::MotionName(const std::string& frameName) {
    const auto zeros = std::count(frameName.begin(), frameName.end(), '0');
    if (zeros == 0)
        return frameName.substr(0, frameName.find_first_of("0123456789"));
    const auto space = frameName.find(' ');
    const auto p = static_cast<long>(space == std::string::npos ? frameName.size() : space);
    const long keep = p - (static_cast<long>(zeros) + 1);
    return keep < 0 ? frameName : frameName.substr(0, static_cast<size_t>(keep));
}

namespace {

// Copies the frames' vertices from a const model; moves them from one that is given up.
template <typename Md2Ref>
graphics::VertexModel* Convert(Md2Ref& md2) {
    try {
        auto model = std::make_unique<graphics::VertexModel>();
        model->texture.fileName = md2.textureName;
        model->vertexCount = std::max(md2.header.num_xyz, 0);
        const auto vertexCount = static_cast<size_t>(model->vertexCount);

        model->frames.reserve(md2.frames.size());
        MotionsByName motionsByName;
        for (size_t i = 0; i < md2.frames.size(); ++i) {
            auto& source = md2.frames[i];
            const size_t nameLength = strnlen(source.name.data(), source.name.size());
            graphics::ModelFrame frame;
            frame.name.assign(source.name.data(), nameLength);
            if constexpr (!std::is_const_v<Md2Ref>)
                frame.vertices = std::move(source.vertices);
            if (frame.vertices.empty()) {
                // Copied whole, then padded: zeroing the frame first would write it twice.
                const size_t copied = std::min(vertexCount, source.vertices.size());
                frame.vertices.reserve(vertexCount);
                frame.vertices.assign(
                    source.vertices.begin(),
                    source.vertices.begin() + static_cast<std::ptrdiff_t>(copied));
            }
            frame.vertices.resize(vertexCount);
            const std::string motionName = Export::MotionName(frame.name);
            model->frames.push_back(std::move(frame));
            FindOrAddMotion(*model, motionsByName, motionName)->AddFrame(static_cast<uint32_t>(i));
        }
        for (graphics::Motion* motion : model->motions) motion->SetDefaultLengths();

        model->commands.resize(md2.commands.size());
        for (size_t c = 0; c < md2.commands.size(); ++c) {
            const GLCommand& source = md2.commands[c];
            graphics::DrawCommand& command = model->commands[c];
            command.type = source.type == 1 ? 1 : 0;
            command.vertices.reserve(source.vertices.size());
            for (const CommandVert& v : source.vertices)
                command.vertices.push_back({v.s, v.t, v.index});
        }
        model->CalculateBounds();
        return model.release();
    } catch (const std::bad_alloc&) {
        io::SetLastError("not enough memory to convert the MD2 model");
        return nullptr;
    } catch (const std::length_error&) {
        io::SetLastError("not enough memory to convert the MD2 model");
        return nullptr;
    }
}

}  // namespace

graphics::VertexModel* Export::ToVertexModel(const Md2* md2) {
    if (!md2) {
        io::SetLastError("no MD2 model to convert");
        return nullptr;
    }
    return Convert(*md2);
}

graphics::VertexModel* Export::ToVertexModel(Md2&& md2) {
    return Convert(md2);
}

}  // namespace kx::md2
