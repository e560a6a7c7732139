/*
 * Font handles realised through the shared font engine; each face query answers empty, false or
 * zero while no face was realised.
 */
#include "platform/gfx/Font.h"

#include "platform/base/CodePage.h"
#include "platform/gfx/FontEngine.h"
#include "platform/gfx/FontFace.h"

namespace platform {

// The engine may return a null face when nothing installed fits, and the Font is then invalid but
// still keeps its spec.
Font Font::Create(const FontSpec& spec) {
  Font f;
  f.spec_ = spec;
  f.face_ = FontEngine::Instance().Realise(spec);
  return f;
}

// A height of -12 requests a 12-pixel em height, at regular weight 400.
Font Font::Default() {
  return Create(FontSpec{u"System", -12, 400});
}

WString Font::FamilyName() const {
  return face_ ? Utf8ToWide(face_->FamilyName()) : WString();
}
WString Font::CjkFamilyName() const {
  return face_ ? Utf8ToWide(face_->CjkFamilyName()) : WString();
}
bool Font::IsSubstituted() const {
  return face_ && face_->IsSubstituted();
}
int Font::PixelSize() const {
  return face_ ? face_->PixelSize() : 0;
}
TextMetrics Font::Metrics() const {
  return face_ ? face_->Metrics() : TextMetrics{};
}

std::vector<WString> EnumerateFontFamilies() {
  return FontEngine::Instance().Families();
}

}  // namespace platform
