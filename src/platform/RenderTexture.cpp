/*
 * Forwards the texture's calls to a target made by the registered backend. The first Create builds
 * that target and later ones reuse it, so a change of maker affects only textures that have none
 * yet.
 */
#include "platform/RenderTexture.h"

namespace pw {
namespace {
RenderTexture::TargetMaker gMaker = nullptr;
}  // namespace

void RenderTexture::SetBackend(TargetMaker maker) { gMaker = maker; }
bool RenderTexture::HasBackend() { return gMaker != nullptr; }

RenderTexture::RenderTexture() = default;
RenderTexture::~RenderTexture() = default;

bool RenderTexture::Create(int width, int height, std::string* error) {
    if (!target_) {
        if (!gMaker) {
            if (error) *error = "render texture: no drawing backend in this program";
            return false;
        }
        target_ = gMaker();
    }
    return target_->Create(width, height, error);
}

void RenderTexture::Release() {
    // Releases the resources but keeps the target object, so Create can be called again.
    if (target_) target_->Release();
}
// Before a target exists, queries give false or 0.
bool RenderTexture::valid() const { return target_ && target_->valid(); }
int RenderTexture::width() const { return target_ ? target_->width() : 0; }
int RenderTexture::height() const { return target_ ? target_->height() : 0; }
void RenderTexture::Bind() const {
    if (target_) target_->Bind();
}
bool RenderTexture::ReadPixels(Image& out) const { return target_ && target_->ReadPixels(out); }
void RenderTexture::Clear(Color color) const {
    if (target_) target_->Clear(color);
}

}  // namespace pw
