#pragma once
// Whether web content may draw with the GPU. WebKit reaches a GPU through a DRM
// render node; without one it composites with a software GL (llvmpipe), which is
// no faster than its plain software painting and costs each page tens of MiB for
// layer buffers. Windows of the program then paint in software.

#include <string>

namespace corvan::gtk {

// True when directory (normally /dev/dri) holds a render node ("renderD*").
bool has_render_node(const std::string& directory);

// The machine's own answer.
bool gpu_rendering_available();

}  // namespace corvan::gtk
