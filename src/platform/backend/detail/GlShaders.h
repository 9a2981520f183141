#pragma once
// GLSL programs of the GL renderer. Sources are GLSL ES 3.00 bodies; the version line (and, for
// ES, default precisions) is prepended per target, followed by the variant's #defines.
// Private to the backend; needs a current GL context.
#ifndef PW_BACKEND_DETAIL  // defined for the backend's own sources only (CMakeLists.txt)
#error "platform/backend/detail/ headers are private to the backend library"
#endif
#include <epoxy/gl.h>

#include <string>

namespace pw {
class Image;
}

namespace pw::detail {

// Vertex attribute locations shared by every mesh program.
enum GlAttrib : GLuint {
    kAttribPosition = 0,
    kAttribNormal = 1,
    kAttribUv = 2,
    kAttribModel0 = 3,    // 3..6: the four columns of the model matrix, per instance
    kAttribColor = 7,     // per instance: main colour
    kAttribEmission = 8,  // per instance: emission rgb
    kAttribParams = 9,    // per instance: glossiness, clip height, flags, unused
};

// Instance flag bits in params.z.
constexpr int kFlagPremultiply = 1;  // keyword "_ALPHAPREMULTIPLY_ON"
constexpr int kFlagTiles = 2;        // keyword "_TILES": floor tiles drawn from the world position
constexpr int kFlagSoftDisc = 4;     // keyword "_SOFTDISC": alpha fades out from the middle of the
                                     // mesh's texture space (a soft disc on a plane: contact shadows)
constexpr int kFlagMottle = 8;       // keyword "_MOTTLE": slow brightness waves over the world (lawns)
constexpr int kFlagNoShadows = 16;   // keyword "_RECEIVE_SHADOWS_OFF": no shadow lookups

extern const char* const kMeshVertexShader;
extern const char* const kMeshFragmentShader;
extern const char* const kDepthVertexShader;
extern const char* const kDepthFragmentShader;
extern const char* const kUiVertexShader;
extern const char* const kUiFragmentShader;

// The line(s) that start every shader for the current context: "#version 330 core" on desktop GL,
// "#version 300 es" with default precisions on GLES / WebGL2.
std::string GlslPrelude();

// Compiles and links; 0 with the compiler's log in `error` on failure. `defines` is inserted
// after the prelude ("#define CLIP\n").
GLuint BuildProgram(const char* vertex, const char* fragment, const char* defines, std::string& error);

// Reads a framebuffer's RGBA8 pixels into `out` (rows from the top), restoring the read binding.
// `fbo` 0 with `backBuffer` reads the window's back buffer. False on a GL error.
bool ReadFramebuffer(GLuint fbo, bool backBuffer, int width, int height, Image& out);

}  // namespace pw::detail
