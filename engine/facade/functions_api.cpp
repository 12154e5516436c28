#include <string>

#include "facade/guard.h"
#include "facade/kx_api.h"
#include "foundation/functions.h"

namespace {

using kx::facade::Guard;
using kx::facade::NeedNothing;

std::string& FunctionsResult() {
    thread_local std::string result;
    return result;
}

// Runs a path helper on a borrowed C string and keeps its result for the caller to copy; when
// memory runs out the caller gets "".
template <typename Helper>
const char* BorrowResult(const char* text, Helper helper) {
    return Guard(NeedNothing(), "", [text, helper] {
        FunctionsResult() = helper(std::string(text ? text : ""));
        return FunctionsResult().c_str();
    });
}

}  // namespace

extern "C" {

const char* kx_functions_extension(const char* path) {
    return BorrowResult(path, kx::io::functions::Extension);
}
const char* kx_functions_base_name(const char* path) {
    return BorrowResult(path, kx::io::functions::BaseName);
}
uint32_t kx_functions_compute_id(const char* text) {
    return Guard(NeedNothing(), 0u,
                 [text] { return kx::io::functions::ComputeID(text ? text : ""); });
}

}  // extern "C"
