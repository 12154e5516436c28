// A library linked as the NuGet package's libkxengine.so is: it throws through a few of its own
// frames and through the C++ runtime it carries, and catches what it threw.
#include <stdexcept>
#include <string>
#include <vector>

namespace {

[[gnu::noinline]] int Deepest(const std::vector<int>& values, size_t at) {
    return values.at(at);  // throws std::out_of_range from inside libstdc++
}

[[gnu::noinline]] int Middle(const std::vector<int>& values, size_t at) {
    const std::string held(64, 'x');  // a destructor the unwinding must run
    return Deepest(values, at) + static_cast<int>(held.size());
}

}  // namespace

// 1 when an out-of-range access was thrown, unwound and caught with its message, else 0.
extern "C" int kx_probe_throw_and_catch(void) {
    const std::vector<int> values{1, 2, 3};
    try {
        Middle(values, 7);
    } catch (const std::out_of_range& e) {
        return std::string(e.what()).find("7") != std::string::npos ? 1 : 0;
    }
    return 0;
}
