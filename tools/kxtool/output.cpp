/*
 * Turns numbers, counts, enumeration values and texture fields into text for the tool's plain and
 * JSON output. The JSON side works on finished pieces: scalars become JSON text first, then
 * JsonArray and JsonObject join them with separators, and Json() adds the braces at the end.
 * Strings pass through JsonString, which does the escaping.
 */
#include "output.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "command.h"

namespace kxtool {

std::string Number(float value) {
    char buf[32];
    // Without a precision, std::to_chars writes the shortest form that reads back the same,
    // whatever the locale. It adds no terminator, so the string is built from result.ptr.
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

std::string Hex(uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", value);
    return buf;
}

std::string NumberText(const kx::math::V3& v) {
    return Number(v.x) + " " + Number(v.y) + " " + Number(v.z);
}

std::string Count(size_t n, std::string_view one) {
    return Count(n, one, std::string(one) + "s");
}

// Only exactly 1 takes the singular, so zero gives "0 vertices".
std::string Count(size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string MotionTypeName(kx::graphics::MotionEnum type) {
    switch (type) {
        case kx::graphics::DEFAULT:
            return "DEFAULT";
        case kx::graphics::CYCLE:
            return "CYCLE";
        case kx::graphics::OVERLAY:
            return "OVERLAY";
    }
    // Reached by a value that matches no case, so 7 prints as "7".
    return std::to_string(static_cast<int32_t>(type));
}

std::string ModelTypeName(kx::graphics::ModelEnum type) {
    switch (type) {
        case kx::graphics::SKELETAL:
            return "SKELETAL";
        case kx::graphics::VERTEX:
            return "VERTEX";
    }
    return std::to_string(static_cast<int32_t>(type));
}

std::string JsonNumber(float value) {
    return std::isfinite(value) ? Number(value) : "null";
}

std::string JsonV3(const kx::math::V3& v) {
    return JsonArray({JsonNumber(v.x), JsonNumber(v.y), JsonNumber(v.z)});
}

std::string JsonBool(bool value) {
    return value ? "true" : "false";
}

// The items are joined as they are, so each must already be valid JSON; an empty list gives [].
std::string JsonArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out + "]";
}

// The key is escaped here but the value is inserted verbatim, so plain text has to go through
// Text. Repeated keys are not detected.
JsonObject& JsonObject::Add(std::string_view key, std::string_view json) {
    if (!members.empty())
        members += ", ";
    members += JsonString(std::string(key));
    members += ": ";
    members += json;
    return *this;
}

JsonObject& JsonObject::Text(std::string_view key, const std::string& text) {
    return Add(key, JsonString(text));
}

JsonObject& JsonObject::Integer(std::string_view key, int64_t value) {
    return Add(key, std::to_string(value));
}

JsonObject& JsonObject::Float(std::string_view key, float value) {
    return Add(key, JsonNumber(value));
}

JsonObject& JsonObject::Merge(const JsonObject& other) {
    // The comma is needed only between two non-empty sides; merging with an empty object on either
    // side leaves no stray separator.
    if (!members.empty() && !other.members.empty())
        members += ", ";
    members += other.members;
    return *this;
}

void PrintInfoJson(const std::string& path, const std::string& type, const JsonObject& fields) {
    JsonObject out;
    out.Text("file", path).Text("type", type).Merge(fields);
    std::cout << out.Json() << "\n";
}

JsonObject TextureJson(const kx::graphics::Texture& texture) {
    JsonObject json;
    json.Text("fileName", texture.fileName)
        .Integer("width", texture.width)
        .Integer("height", texture.height)
        .Add("redFirst", JsonBool(texture.redFirst));
    return json;
}

JsonObject TextureJson(const kx::graphics::Texture& texture, const TextureFinding& finding) {
    JsonObject json = TextureJson(texture);
    // These three members are written whether or not the texture loaded, so a reader of the JSON
    // can count on the keys being there.
    json.Add("loaded", JsonBool(finding.loaded))
        .Text("lookedIn", finding.lookedIn)
        .Text("error", finding.error);
    return json;
}

}  // namespace kxtool
