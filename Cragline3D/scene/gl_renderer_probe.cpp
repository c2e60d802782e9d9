/*
 * Makes a short-lived OpenGL context current on an offscreen surface just long enough to copy out
 * its renderer string.
 */
#include "scene/gl_renderer_probe.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace cragline {

QString probeGlRenderer() {
  QOpenGLContext context;
  if (!context.create()) return {};
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) return {};
  // The text belongs to OpenGL, so it is copied before the context is released.
  const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  QString renderer = text ? QString::fromLatin1(text) : QString();
  context.doneCurrent();
  return renderer;
}

}  // namespace cragline
