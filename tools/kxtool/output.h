// How kxtool writes what it reads: numbers that read back exactly, counted words that agree
// with their count, the engine's enumerations by name and small JSON pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/math.h"
#include "graphics/model_enum.h"
#include "graphics/motion_enum.h"
#include "image/texture.h"

namespace kxtool {

// The shortest decimal that reads back as the same float ("0.1", not "0.100000001").
std::string Number(float value);
// "0x0000002a": identifiers as eight hex digits.
std::string Hex(uint32_t value);
// "x y z" of Number.
std::string NumberText(const kx::math::V3& v);
// "1 motion", "2 motions"; `many` for plurals that are not `one` + "s" ("1 vertex", "3 vertices").
std::string Count(size_t n, std::string_view one);
std::string Count(size_t n, std::string_view one, std::string_view many);
// "CYCLE", "OVERLAY", "DEFAULT"; a value outside the enumeration as its number.
std::string MotionTypeName(kx::graphics::MotionEnum type);
// "VERTEX" or "SKELETAL".
std::string ModelTypeName(kx::graphics::ModelEnum type);

// A JSON number of Number; null for infinities and NaN, which JSON cannot hold.
std::string JsonNumber(float value);
std::string JsonV3(const kx::math::V3& v);
std::string JsonBool(bool value);
// [a, b, c] of JSON values.
std::string JsonArray(const std::vector<std::string>& items);

// The members of one JSON object in the order they are added.
class JsonObject {
  public:
    std::string members;

    JsonObject& Add(std::string_view key, std::string_view json);
    JsonObject& Text(std::string_view key, const std::string& text);
    JsonObject& Integer(std::string_view key, int64_t value);
    JsonObject& Float(std::string_view key, float value);
    // Every member of `other` after those already here.
    JsonObject& Merge(const JsonObject& other);
    std::string Json() const { return "{" + members + "}"; }
};

// `info --json`'s one line on stdout: "file" and "type", then `fields`.
void PrintInfoJson(const std::string& path, const std::string& type, const JsonObject& fields);

// Where a texture was looked for and what came of it, for models whose images are named
// relative to their folder.
struct TextureFinding {
    bool loaded = false;
    std::string lookedIn;  // the folder the name was resolved in
    std::string error;     // the cause when not loaded
};

// A texture's own fields (fileName, width, height, redFirst).
JsonObject TextureJson(const kx::graphics::Texture& texture);
// TextureJson with loaded, lookedIn and error.
JsonObject TextureJson(const kx::graphics::Texture& texture, const TextureFinding& finding);

}  // namespace kxtool
