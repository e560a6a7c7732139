#include "platform/gfx/FontEngine.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <set>

#include "platform/base/CodePage.h"

namespace platform {
namespace {

constexpr int kMaxPixelSize = 255;
constexpr int kDefaultPixelSize = 12;
constexpr std::size_t kCacheTrimSize = 256;
// The CJK family we ship with; any other face that covers Chinese will do.
constexpr const char* kPreferredCjkFamily = "WenQuanYi Zen Hei";

std::string FoldAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool HasChinese(FcPattern* p) {
  FcLangSet* langs = nullptr;
  if (FcPatternGetLangSet(p, FC_LANG, 0, &langs) != FcResultMatch || !langs) return false;
  return FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("zh")) != FcLangDifferentLang;
}

std::string GetString(FcPattern* p, const char* object, int n = 0) {
  FcChar8* s = nullptr;
  if (FcPatternGetString(p, object, n, &s) != FcResultMatch || !s) return {};
  return reinterpret_cast<const char*>(s);
}

int GetInt(FcPattern* p, const char* object, int fallback) {
  int v = 0;
  return FcPatternGetInteger(p, object, 0, &v) == FcResultMatch ? v : fallback;
}

bool IsOutline(FcPattern* p) {
  FcBool b = FcFalse;
  return FcPatternGetBool(p, FC_OUTLINE, 0, &b) == FcResultMatch && b;
}

}  // namespace

FontEngine& FontEngine::Instance() {
  // Never destroyed: fonts may still be released by other static objects at
  // exit, after a function-local static would have gone.
  static FontEngine* engine = new FontEngine();
  return *engine;
}

FontEngine::FontEngine() {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) == 0) library_ = lib;
}

FontEngine::~FontEngine() {
  cache_.clear();
  if (library_) FT_Done_FreeType(library_);
  for (auto& [path, file] : files_) ::munmap(const_cast<unsigned char*>(file.data()), file.size());
}

std::span<const unsigned char> FontEngine::MappedFile(const std::string& path) {
  if (auto it = files_.find(path); it != files_.end()) return it->second;
  std::span<const unsigned char> file;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return file;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) file = {static_cast<const unsigned char*>(p), static_cast<size_t>(st.st_size)};
  }
  ::close(fd);
  if (!file.empty()) files_.emplace(path, file);
  return file;
}

FT_FaceRec_* FontEngine::OpenFace(const FaceLocation& loc) {
  std::lock_guard lock(libraryMutex_);
  if (!library_) return nullptr;
  FT_Face face = nullptr;
  // Faces of one file share one mapping of it: FreeType would map the file
  // once per face, and the pages each face reads (a CJK face's are many
  // megabytes) would count once per mapping in the resident size.
  const std::span<const unsigned char> file = MappedFile(loc.file);
  if (!file.empty()) {
    if (FT_New_Memory_Face(library_, file.data(), static_cast<FT_Long>(file.size()), loc.index, &face) != 0)
      return nullptr;
    return face;
  }
  if (FT_New_Face(library_, loc.file.c_str(), loc.index, &face) != 0) return nullptr;
  return face;
}

void FontEngine::CloseFace(FT_FaceRec_* face) {
  if (!face) return;
  std::lock_guard lock(libraryMutex_);
  FT_Done_Face(face);
}

void FontEngine::LoadCatalogue() {
  if (catalogueLoaded_) return;
  catalogueLoaded_ = true;
  // A configuration of our own, released once the catalogue is copied out:
  // fonts are looked up once per run, and nothing of fontconfig stays behind.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return;

  FcPattern* any = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_LANG,
                                          FC_OUTLINE, static_cast<char*>(nullptr));
  if (FcFontSet* set = FcFontList(config, any, objects)) {
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* p = set->fonts[i];
      Candidate c;
      c.loc.file = GetString(p, FC_FILE);
      c.loc.index = GetInt(p, FC_INDEX, 0);
      c.loc.family = GetString(p, FC_FAMILY);
      if (c.loc.file.empty() || c.loc.family.empty()) continue;
      c.fcWeight = GetInt(p, FC_WEIGHT, FC_WEIGHT_REGULAR);
      c.loc.bold = c.fcWeight >= FC_WEIGHT_DEMIBOLD;
      c.fcSlant = GetInt(p, FC_SLANT, FC_SLANT_ROMAN);
      c.fcWidth = GetInt(p, FC_WIDTH, FC_WIDTH_NORMAL);
      c.chinese = HasChinese(p);
      for (int n = 0;; ++n) {
        std::string name = GetString(p, FC_FAMILY, n);
        if (name.empty()) break;
        c.names.push_back(FoldAscii(name));
      }
      all_.push_back(std::move(c));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(any);
  // fontconfig lists in no fixed order; keep ours stable.
  std::stable_sort(all_.begin(), all_.end(), [](const Candidate& a, const Candidate& b) {
    return std::tie(a.loc.file, a.loc.index) < std::tie(b.loc.file, b.loc.index);
  });

  // The CJK face: fontconfig's best match for our preferred family with the
  // language 'zh', checked against the face's own language coverage so that
  // an alias can never hand us a face without Chinese glyphs.
  FcPattern* want = FcPatternCreate();
  FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(kPreferredCjkFamily));
  FcPatternAddString(want, FC_LANG, reinterpret_cast<const FcChar8*>("zh"));
  FcConfigSubstitute(config, want, FcMatchPattern);
  FcDefaultSubstitute(want);
  FcResult result = FcResultNoMatch;
  if (FcFontSet* sorted = FcFontSort(config, want, FcFalse, nullptr, &result)) {
    for (int i = 0; i < sorted->nfont && !cjk_; ++i) {
      FcPattern* p = sorted->fonts[i];
      if (!HasChinese(p) || !IsOutline(p)) continue;
      std::string file = GetString(p, FC_FILE);
      int index = GetInt(p, FC_INDEX, 0);
      for (const Candidate& c : all_)
        if (c.loc.file == file && c.loc.index == index) cjk_ = c;
    }
    FcFontSetDestroy(sorted);
  }
  FcPatternDestroy(want);
  FcConfigDestroy(config);
  if (!cjk_) {
    for (const Candidate& c : all_)
      if (c.chinese) {
        cjk_ = c;
        break;
      }
  }
}

std::vector<FontEngine::Candidate> FontEngine::InstalledFaces(const std::string& familyUtf8) {
  std::vector<Candidate> found;
  std::string folded = FoldAscii(familyUtf8);
  if (folded.empty()) return found;
  for (const Candidate& c : all_)
    if (std::find(c.names.begin(), c.names.end(), folded) != c.names.end()) found.push_back(c);
  return found;
}

const FontEngine::Candidate& FontEngine::BestFace(const std::vector<Candidate>& family, int fcWeight, bool italic) {
  // fontconfig lists a family's faces in no useful order: "DejaVu Sans" at
  // weight 400 is the Book face, its Oblique and its Condensed face alike.
  auto distance = [&](const Candidate& c) {
    const bool slanted = c.fcSlant != FC_SLANT_ROMAN;
    return std::make_tuple(slanted != italic, std::abs(c.fcWidth - FC_WIDTH_NORMAL), std::abs(c.fcWeight - fcWeight));
  };
  const Candidate* best = &family.front();
  for (const Candidate& c : family)
    if (distance(c) < distance(*best)) best = &c;
  return *best;
}

std::vector<int> FontEngine::StrikeSizes(const FaceLocation& loc) {
  auto key = std::make_pair(loc.file, loc.index);
  if (auto it = strikes_.find(key); it != strikes_.end()) return it->second;
  std::vector<int> sizes;
  if (FT_Face face = OpenFace(loc)) {
    for (int i = 0; i < face->num_fixed_sizes; ++i)
      sizes.push_back(static_cast<int>((face->available_sizes[i].y_ppem + 32) >> 6));
    CloseFace(face);
  }
  strikes_[key] = sizes;
  return sizes;
}

std::optional<FaceLocation> FontEngine::CjkFace(int ppem) {
  if (!cjk_) return std::nullopt;
  auto hasStrike = [&](const FaceLocation& loc) {
    auto sizes = StrikeSizes(loc);
    return std::find(sizes.begin(), sizes.end(), ppem) != sizes.end();
  };
  if (hasStrike(cjk_->loc)) return cjk_->loc;
  // A sibling face in the same font file that carries hand-tuned bitmaps at
  // this size renders small text sharper than the outlines.
  for (const Candidate& c : all_)
    if (c.chinese && c.loc.file == cjk_->loc.file && hasStrike(c.loc)) return c.loc;
  return cjk_->loc;
}

std::shared_ptr<FontFace> FontEngine::Realise(const FontSpec& spec) {
  std::lock_guard lock(mutex_);
  if (auto it = cache_.find(std::tie(spec.face, spec.height, spec.weight, spec.italic)); it != cache_.end())
    return it->second;
  auto key = std::make_tuple(spec.face, spec.height, spec.weight, spec.italic);
  LoadCatalogue();

  long long h = spec.height == 0 ? kDefaultPixelSize : std::llabs(static_cast<long long>(spec.height));
  int approxPpem = static_cast<int>(std::clamp<long long>(h, 1, kMaxPixelSize));
  int fcWanted = FcWeightFromOpenType(std::clamp(spec.weight, 1, 1000));

  std::shared_ptr<FontFace> face;
  auto installed = InstalledFaces(WideToUtf8(spec.face));
  if (!installed.empty()) {
    const Candidate* best = &BestFace(installed, fcWanted, spec.italic);
    std::optional<FaceLocation> fallback;
    if (!best->chinese) fallback = CjkFace(approxPpem);
    face = std::make_shared<FontFace>(best->loc, fallback ? &*fallback : nullptr, spec, false);
  } else if (auto cjk = CjkFace(approxPpem)) {
    face = std::make_shared<FontFace>(*cjk, nullptr, spec, true);
    // The size that fits the cell may differ from the guess; take the face
    // with embedded bitmaps at that size if there is one.
    if (face->ok()) {
      auto better = CjkFace(face->PixelSize());
      if (better && (better->file != cjk->file || better->index != cjk->index))
        face = std::make_shared<FontFace>(*better, nullptr, spec, true);
    }
  } else if (!all_.empty()) {
    // No face covers Chinese on this machine: Latin text still renders.
    face = std::make_shared<FontFace>(all_.front().loc, nullptr, spec, true);
  }
  if (face && !face->ok()) face.reset();

  if (cache_.size() >= kCacheTrimSize) {
    // Drop realised fonts nobody holds any more.
    for (auto it = cache_.begin(); it != cache_.end();) it = it->second.use_count() == 1 ? cache_.erase(it) : ++it;
  }
  cache_[key] = face;
  return face;
}

std::vector<WString> FontEngine::Families() {
  std::lock_guard lock(mutex_);
  LoadCatalogue();
  std::set<std::string> names;
  for (const Candidate& c : all_) names.insert(c.loc.family);
  std::vector<WString> out;
  for (const std::string& n : names) out.push_back(Utf8ToWide(n));
  return out;
}

}  // namespace platform
