#pragma once
// The process-wide font service: the FreeType library, fontconfig look-ups of
// installed faces and of the CJK face, and the cache of realised fonts.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gfx/FontFace.h"

struct FT_LibraryRec_;

namespace platform {

class FontEngine {
 public:
  static FontEngine& Instance();

  // The realised font for a request; null only when no usable font is
  // installed at all.
  std::shared_ptr<FontFace> Realise(const FontSpec& spec);
  std::vector<WString> Families();

  // Opening and closing FreeType faces must be serialised on the library.
  FT_FaceRec_* OpenFace(const FaceLocation& loc);
  void CloseFace(FT_FaceRec_* face);

 private:
  FontEngine();
  ~FontEngine();

  struct Candidate {
    FaceLocation loc;
    int fcWeight = 0;
    int fcSlant = 0;    // roman, italic or oblique
    int fcWidth = 100;  // normal; condensed faces share the family name
    bool chinese = false;
    std::vector<std::string> names;  // every family name, ASCII case folded
  };

  void LoadCatalogue();  // under mutex_
  std::vector<Candidate> InstalledFaces(const std::string& familyUtf8);
  // The face of the family nearest to the request: upright unless italic is
  // asked, normal width, then the nearest weight.
  static const Candidate& BestFace(const std::vector<Candidate>& family, int fcWeight, bool italic);
  std::optional<FaceLocation> CjkFace(int ppem);
  std::vector<int> StrikeSizes(const FaceLocation& loc);
  // The font file mapped read-only, once per file for the engine's life;
  // empty when it cannot be mapped. Under libraryMutex_.
  std::span<const unsigned char> MappedFile(const std::string& path);

  std::mutex mutex_;
  std::mutex libraryMutex_;
  FT_LibraryRec_* library_ = nullptr;
  bool catalogueLoaded_ = false;
  std::vector<Candidate> all_;    // every installed face
  std::optional<Candidate> cjk_;  // the preferred CJK face
  std::map<std::pair<std::string, int>, std::vector<int>> strikes_;
  // Transparent, so that a lookup (every paint) copies no face name.
  std::map<std::tuple<WString, int, int, bool>, std::shared_ptr<FontFace>, std::less<>> cache_;
  std::map<std::string, std::span<const unsigned char>> files_;
};

}  // namespace platform
