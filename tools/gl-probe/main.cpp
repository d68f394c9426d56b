// Prints the renderer name of this machine's GL (GL_RENDERER of a small OpenGL ES context) and exits. The client
// runs it as a child so that the GL driver, which a software rasteriser makes tens of megabytes, never loads into
// the client itself. Exit code 1 and no output when there is no GL.
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstdio>

int main() {
  EGLDisplay display = EGL_NO_DISPLAY;
  // Surfaceless needs no window system, and finds the same driver as a window would.
  if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
    display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) return 1;
  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = EGL_NO_CONTEXT;
  if (eglBindAPI(EGL_OPENGL_ES_API)) context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  int code = 1;
  if (context != EGL_NO_CONTEXT && eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) {
      std::fputs(name, stdout);
      code = 0;
    }
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
  eglTerminate(display);
  return code;
}
