// The README's C++ example is a stretch of the C++ guide's program, line for line, so what it
// shows compiles and runs (first_hour_cpp_test.cpp runs it).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Strips the white space at the start of each line, since the same code may be indented
// differently in the two files. A line of nothing but white space becomes empty; trailing spaces
// still count.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        const size_t a = line.find_first_not_of(" \t\r");
        lines.push_back(a == std::string::npos ? std::string() : line.substr(a));
    }
    return lines;
}

TEST(ReadmeExample, TheCppExampleIsThePlayingLoopOfTheGuidesProgram) {
    const std::string root = std::string(KX_DOCS_DIR) + "/..";
    const std::vector<std::string> readme = Lines(root + "/README.md");
    size_t i = 0;
    while (i < readme.size() && readme[i] != "## From C++") ++i;
    while (i < readme.size() && readme[i] != "```cpp") ++i;
    std::vector<std::string> shown;
    for (++i; i < readme.size() && readme[i] != "```"; ++i) shown.push_back(readme[i]);
    // Also guards shown[0] below, which an empty example would not have.
    ASSERT_GT(shown.size(), 3u) << "the README has no C++ example under ## From C++";
    const std::vector<std::string> code = Lines(root + "/tests/docs/first_hour_cpp.cpp");
    // The comparison starts at the first line equal to the example's first and tries no later one,
    // so that line should not occur earlier in the program.
    size_t first = 0;
    while (first < code.size() && code[first] != shown[0]) ++first;
    ASSERT_LT(first, code.size()) << "first_hour_cpp.cpp has no line " << shown[0];
    for (size_t k = 0; k < shown.size(); ++k) {
        ASSERT_LT(first + k, code.size());
        EXPECT_EQ(shown[k], code[first + k]) << "line " << k + 1 << " of the README's example";
    }
}

}  // namespace
