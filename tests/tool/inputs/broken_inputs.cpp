// Writes the broken inputs of kxtool's failure checks into OUT_DIR: a PNG cut short (the first
// half of SOURCE_PNG), a vertex model whose texture is missing, a PNG named as a vertex model
// and a file that is no MD2 model.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    return static_cast<bool>(out.write(bytes.data(), std::streamsize(bytes.size())));
}

struct Bytes {
    std::string data;

    Bytes& Text(const std::string& text) {
        data += text;
        return *this;
    }
    Bytes& I32(int32_t v) {
        for (int i = 0; i < 4; ++i)
            data += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
        return *this;
    }
    Bytes& F32(float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return I32(static_cast<int32_t>(bits));
    }
};

// One vertex in one frame, one motion "stand" of that frame at 10 fps (0.1 s), no draw commands.
struct LonelyKv1Fields {
    float position[3] = {0.5f, 1.0f, 0.25f};
    float normal[3] = {0.0f, 1.0f, 0.0f};
    std::string motionName = "stand";
    int32_t motionType = 1;  // a cycle
    float attackLength = 0.0f;
    float decayLength = 0.0f;
    float rampFactor = 0.15f;
    float fps = 10.0f;
};

std::string LonelyKv1(const LonelyKv1Fields& f) {
    Bytes b;
    b.Text("KXV1").I32(1).I32(1);
    for (float v : f.position) b.F32(v);
    for (float v : f.normal) b.F32(v);
    b.I32(1).Text(f.motionName + '\0').I32(f.motionType);
    b.F32(f.attackLength).F32(f.decayLength).F32(f.rampFactor).F32(f.fps);
    b.I32(1).I32(0);  // one frame index: frame 0
    b.I32(0);         // no draw commands
    return b.data;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kxtool_broken_inputs OUT_DIR SOURCE_PNG\n";
        return 2;
    }
    const fs::path dir = argv[1];
    const std::string png = ReadFile(argv[2]);
    std::error_code ec;
    fs::create_directories(dir / "untextured", ec);
    const bool written = png.size() > 16 &&
                         WriteFile(dir / "truncated.png", png.substr(0, png.size() / 2)) &&
                         WriteFile(dir / "untextured" / "lonely.kv1", LonelyKv1({})) &&
                         WriteFile(dir / "image.kv1", png.substr(0, 16)) &&
                         WriteFile(dir / "garbage.md2", std::string(80, '#'));
    if (!written) {
        std::cerr << "kxtool_broken_inputs: cannot write the inputs into " << dir.string() << "\n";
        return 1;
    }
    return 0;
}
