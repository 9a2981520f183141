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

// A program handed to the driver to compile and link, whose outcome nobody has asked for yet.
// Asking (a status, a uniform's location) waits until the driver is done with it; until then the
// driver compiles it while the caller does other work, and several programs at once. In the
// browser every such question is a round trip to the GPU process, so they are asked once, late.
struct PendingProgram {
    GLuint program = 0, vertex = 0, fragment = 0;
};

// Hands the shaders to the driver and links them, asking nothing. `defines` is inserted after the
// prelude ("#define CLIP\n").
PendingProgram StartProgram(const char* vertex, const char* fragment, const char* defines);

// The linked program, or 0 with the compiler's or linker's log in `error`; either way `pending`
// is spent (its shaders deleted). Waits for the driver.
GLuint FinishProgram(PendingProgram& pending, std::string& error);

// Deletes a program that was started and never finished (a renderer gone before its first draw).
void DiscardProgram(PendingProgram& pending);

// One program's life where the first draw that uses it finishes it: started by Start (early, or
// by that draw), finished by the first Finish. A program that fails to link is logged once,
// naming it with `what`, and Finish answers 0 from then on. Release deletes it, finished or not
// (not a destructor: it needs the GL context, which the owner knows is alive).
class LazyProgram {
public:
    // Hands the program to the driver, unless it was started already.
    void Start(const char* vertex, const char* fragment, const char* defines);
    // The linked program, or 0 if it failed (or was never started); `linked` is set on the one
    // call that finished it well, for the caller to look up its uniforms then.
    GLuint Finish(const char* what, bool* linked = nullptr);
    void Release();

private:
    PendingProgram pending_;
    GLuint id_ = 0;
    bool started_ = false;
};

// StartProgram and FinishProgram at once.
GLuint BuildProgram(const char* vertex, const char* fragment, const char* defines, std::string& error);

// Reads a framebuffer's RGBA8 pixels into `out` (rows from the top), restoring the read binding.
// `fbo` 0 with `backBuffer` reads the window's back buffer. False on a GL error.
bool ReadFramebuffer(GLuint fbo, bool backBuffer, int width, int height, Image& out);

}  // namespace pw::detail
