// Writes the broken inputs of kxtool's failure checks into OUT_DIR: a PNG cut short (the first
// half of SOURCE_PNG), a vertex model whose texture is missing and a file that is no MD2 model.
#include <cstdio>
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
    // A vertex model loads its texture right after the magic, so the magic alone is enough to
    // reach the missing texture.
    const bool written = png.size() > 16 &&
                         WriteFile(dir / "truncated.png", png.substr(0, png.size() / 2)) &&
                         WriteFile(dir / "untextured" / "lonely.kv1", "KXV1") &&
                         WriteFile(dir / "garbage.md2", std::string(80, '#'));
    if (!written) {
        std::cerr << "kxtool_broken_inputs: cannot write the inputs into " << dir.string() << "\n";
        return 1;
    }
    return 0;
}
