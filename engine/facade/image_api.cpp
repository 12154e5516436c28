/*
 * Lets C callers read and set two pixel budgets, one for single images and one for a mesh's
 * textures, by forwarding each call through Guard.
 */
#include "facade/guard.h"
#include "facade/kx_api.h"
#include "image/decoded_image.h"

extern "C" {

int32_t kx_image_set_pixel_budget(int64_t pixels) {
    return kx::facade::Guard(kx::facade::NeedNothing(), 0, [pixels] {
        return kx::graphics::image::SetPixelBudget(pixels) ? 1 : 0;
    });
}
// The typed zero makes Guard return int64_t; with a plain 0 it would return int, too narrow for a
// budget of 3000000000.
int64_t kx_image_get_pixel_budget(void) {
    return kx::facade::Guard(kx::facade::NeedNothing(), int64_t(0),
                             [] { return kx::graphics::image::GetPixelBudget(); });
}

int32_t kx_image_set_mesh_texture_budget(int64_t pixels) {
    return kx::facade::Guard(kx::facade::NeedNothing(), 0, [pixels] {
        return kx::graphics::image::SetMeshTextureBudget(pixels) ? 1 : 0;
    });
}
int64_t kx_image_get_mesh_texture_budget(void) {
    return kx::facade::Guard(kx::facade::NeedNothing(), int64_t(0),
                             [] { return kx::graphics::image::GetMeshTextureBudget(); });
}

}  // extern "C"
