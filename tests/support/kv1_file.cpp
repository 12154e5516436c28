#include "support/kv1_file.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kxtest {

std::vector<uint8_t> BuildKv1(const Kv1Spec& spec) {
    ByteWriter w;
    w.Text("KXV1", 4);
    w.I32(spec.vertexCount);
    w.I32(static_cast<int32_t>(spec.frames.size()));
    for (const auto& frame : spec.frames) {
        for (const auto& v : frame) {
            for (float c : v.position) w.F32(c);
            for (float c : v.normal) w.F32(c);
        }
    }
    w.I32(static_cast<int32_t>(spec.motions.size()));
    for (const auto& m : spec.motions) {
        w.CString(m.name);
        w.I32(m.type);
        w.F32(m.attack);
        w.F32(m.decay);
        w.F32(m.ramp);
        w.F32(m.fps);
        w.I32(static_cast<int32_t>(m.frames.size()));
        for (uint32_t f : m.frames) w.U32(f);
    }
    w.I32(static_cast<int32_t>(spec.commands.size()));
    for (const auto& c : spec.commands) {
        w.I32(c.type);
        w.I32(static_cast<int32_t>(c.corners.size()));
        for (const auto& k : c.corners) {
            w.F32(k.s);
            w.F32(k.t);
            w.I32(k.index);
        }
    }
    return w.bytes;
}

Kv1Spec SmallKv1() {
    Kv1Spec spec;
    spec.vertexCount = 2;
    for (int k = 0; k < 3; ++k) {
        const float x = static_cast<float>(k);
        spec.frames.push_back({{{x, 1, 2}, {0, 1, 0}}, {{x, -4, 8}, {1, 0, 0}}});
    }
    spec.motions.push_back({"walk", 1, 0.25f, 0.5f, 0.2f, 3.0f, {0, 1, 2}});
    spec.motions.push_back({"wave", 2, 0.0f, 0.0f, 0.15f, 15.0f, {2, 1}});
    spec.commands.push_back({1, {{0, 0, 0}, {1, 0, 1}, {0.5f, 1, 0}}});
    return spec;
}

bool WriteTinyBmp(const std::string& path) {
    ByteWriter w;
    w.Text("BM", 2);
    w.U32(14 + 40 + 8);
    w.U32(0);
    w.U32(14 + 40);
    w.U32(40);
    w.I32(2);
    w.I32(1);
    w.U16(1);
    w.U16(24);
    w.U32(0);
    w.U32(8);
    w.I32(2835);
    w.I32(2835);
    w.U32(0);
    w.U32(0);
    for (uint8_t b : {0, 0, 255, 0, 255, 0, 0, 0}) w.U8(b);  // red, green, row padding
    return w.Save(path);
}

TestFolder::TestFolder() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string test = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : test) {
        if (c == '/')
            c = '_';
    }
    const auto dir = std::filesystem::path(testing::TempDir()) / "kx_tests" / test;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    dir_ = dir.string();
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
}

TestFolder::~TestFolder() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
}

std::string TestFolder::Path(const std::string& name) const {
    return (std::filesystem::path(dir_) / name).string();
}

}  // namespace kxtest
