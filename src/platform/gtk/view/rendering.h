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

// Whether the windows' views share one web process (pop-outs related to the main
// window's view) or each window has a process of its own. Painting in software, they
// share one: each further process costs memory and brings nothing. On the GPU path
// (Mesa's software GL here, 2.50) a shared process running the main window and three
// pop-outs of live charts has been seen to trap (an invalid opcode in
// libwebkit2gtk-4.1.so, the engine's deliberate crash) 4 to 36 s after the load, in 6
// of 6 runs; the main window alone, and each pop-out in a process of its own, did
// not. (On this 2-core machine under the load of other builds, pages at 3 to 4 frames
// a second, 25 minutes of such runs on 2.50 and 5 on 2.52 did not trap.) A process
// per window costs about 50 MiB (PSS) more per window on a quiet page
// (4 windows: 233 against about 400 MiB), and no more than run-to-run noise beside
// live charts (about 630 MiB either way after 140 s).
bool windows_share_web_process(bool gpu_rendering);

}  // namespace corvan::gtk
