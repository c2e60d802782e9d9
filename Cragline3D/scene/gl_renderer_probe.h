// Asks the platform's OpenGL for its renderer string (for example "llvmpipe (LLVM 15.0.6,
// 256 bits)") through a short-lived offscreen context. Needs a QGuiApplication.
#pragma once

#include <QString>

namespace cragline {

// The GL_RENDERER string, or an empty string when no OpenGL context can be made.
QString probeGlRenderer();

}  // namespace cragline
