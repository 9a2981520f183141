#pragma once
// The browser build's stand-in for libepoxy's GL header. epoxy loads desktop GL or GLES entry
// points at run time; in the browser the only GL is WebGL2, which Emscripten exposes as OpenGL
// ES 3.0 through <GLES3/gl3.h>, so the calls map one to one and the version queries answer for
// GLES 3.0. Only the browser build's include path has this folder.
#ifndef __EMSCRIPTEN__
#error "web/include is for the Emscripten build only; desktop builds use libepoxy"
#endif

#include <GLES3/gl3.h>

#include <cstring>

// WebGL2 is GLES 3.0, never desktop GL.
inline bool epoxy_is_desktop_gl() { return false; }
// Version as major * 10 + minor, as epoxy reports it.
inline int epoxy_gl_version() { return 30; }
inline int epoxy_glsl_version() { return 300; }

// Whether the context lists `extension` (GLES 3 lists them one by one).
inline bool epoxy_has_gl_extension(const char* extension) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (e && std::strcmp(e, extension) == 0) return true;
    }
    return false;
}
