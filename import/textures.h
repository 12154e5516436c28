// The images of an imported character: each material's diffuse texture, external or embedded,
// written once into the output folder in a format the engine's image readers read.
#pragma once

#include <string>
#include <vector>

#include "import/import_report.h"

struct aiScene;

namespace kx::import {

struct MaterialTexture {
    int index = -1;      // into the written images; -1: the material draws untextured
    bool flipV = false;  // the image's first row is its top, so v counts from the other side
    bool plain = false;  // the white image: the faces show the material colour as it is
};

struct WrittenImages {
    std::vector<std::string> fileNames;      // relative to the output folder
    std::vector<MaterialTexture> materials;  // per source material
};

// `sourceDir` is where the model file lies (external images are named relative to it).
WrittenImages WriteImages(const aiScene& scene, const std::string& sourceDir,
                          const std::string& outDir, const std::string& name, ImportReport& report);

// The engine draws an untextured group with whatever texture is bound, so after a textured group
// it would tint the material colour with a texel of that image. Where some material has an
// image, the untextured ones get a one-texel white image (NAME_<n>.png) that shows their colour
// as it is; false when that image cannot be written.
bool AddPlainImage(WrittenImages& images, const std::string& outDir, const std::string& name);

}  // namespace kx::import
