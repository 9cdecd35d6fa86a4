#include "platform/text/FontFile.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace lumard::text {

namespace {

std::string nameOf(hb_face_t* face, hb_ot_name_id_t id) {
  unsigned length = hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, nullptr, nullptr);
  if (length == 0) return {};
  std::string name(length + 1, '\0');
  unsigned size = length + 1;
  hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &size, name.data());
  name.resize(size);
  return name;
}

// Named caches of the process; files and registrations are only ever added.
struct Registry {
  std::mutex lock;
  std::map<std::pair<std::string, unsigned>, FontFileRef> files;
  std::map<std::string, FontFileRef> byPostScriptName;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

FontFile::FontFile(std::string path, unsigned index, hb_face_t* face)
    : path_(std::move(path)), index_(index), face_(face) {
  postScriptName_ = nameOf(face, HB_OT_NAME_ID_POSTSCRIPT_NAME);
  familyName_ = nameOf(face, HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY);
  if (familyName_.empty()) familyName_ = nameOf(face, HB_OT_NAME_ID_FONT_FAMILY);
  unitsPerEm_ = hb_face_get_upem(face);
  unsigned count = hb_ot_var_get_axis_count(face);
  std::vector<hb_ot_var_axis_info_t> infos(count);
  hb_ot_var_get_axis_infos(face, 0, &count, infos.data());
  for (unsigned i = 0; i < count; ++i) {
    axes_.push_back({infos[i].tag, infos[i].min_value, infos[i].default_value, infos[i].max_value});
  }
  // OS/2 fsSelection: bit 0 italic, bit 9 oblique.
  hb_blob_t* os2 = hb_face_reference_table(face, HB_TAG('O', 'S', '/', '2'));
  unsigned length = 0;
  const char* data = hb_blob_get_data(os2, &length);
  if (length >= 64) {
    const unsigned selection = (static_cast<unsigned char>(data[62]) << 8) | static_cast<unsigned char>(data[63]);
    italic_ = (selection & 0x201) != 0;
    const int weight = (static_cast<unsigned char>(data[4]) << 8) | static_cast<unsigned char>(data[5]);
    if (weight >= 1 && weight <= 1000) weightClass_ = weight;
  }
  hb_blob_destroy(os2);
  color_ = hb_ot_color_has_png(face) || hb_ot_color_has_layers(face) || hb_ot_color_has_svg(face);
}

FontFile::~FontFile() {
  hb_face_destroy(face_);
  if (cairo_) cairo_font_face_destroy(cairo_);
}

namespace {

// FreeType faces for colour fonts; one library, whose face creation and
// release are serialised (FreeType requires it per library).
std::mutex freeTypeLock;

FT_Library freeType() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  return library;
}

void releaseFace(void* face) {
  std::lock_guard guard(freeTypeLock);
  FT_Done_Face(static_cast<FT_Face>(face));
}

const cairo_user_data_key_t faceKey{};

// Cairo only asks FreeType for colour glyphs (FT_LOAD_COLOR) on faces made
// from an FT_Face with that flag; such a face is Cairo's alone.
cairo_font_face_t* colorFace(const std::string& path, unsigned index) {
  FT_Face face = nullptr;
  {
    std::lock_guard guard(freeTypeLock);
    if (!freeType() || FT_New_Face(freeType(), path.c_str(), static_cast<FT_Long>(index), &face) != 0) return nullptr;
  }
  cairo_font_face_t* cairo = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_COLOR);
  if (cairo_font_face_set_user_data(cairo, &faceKey, face, releaseFace) != CAIRO_STATUS_SUCCESS) {
    releaseFace(face);
  }
  return cairo;
}

cairo_font_face_t* outlineFace(const std::string& path, unsigned index) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(path.c_str()));
  FcPatternAddInteger(pattern, FC_INDEX, static_cast<int>(index));
  // Glyphs are placed at HarfBuzz's unhinted positions; hinted outlines would
  // not fit them.
  FcPatternAddBool(pattern, FC_HINTING, FcFalse);
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
  FcPatternDestroy(pattern);
  return face;
}

}  // namespace

cairo_font_face_t* FontFile::cairoFace() const {
  std::call_once(cairoOnce_, [this] {
    if (color_) cairo_ = colorFace(path_, index_);
    if (!cairo_) cairo_ = outlineFace(path_, index_);
  });
  return cairo_;
}

FontFileRef FontFile::open(const std::string& path, unsigned index) {
  Registry& r = registry();
  const auto key = std::make_pair(path, index);
  {
    std::lock_guard guard(r.lock);
    if (auto found = r.files.find(key); found != r.files.end()) return found->second;
  }
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
  if (!blob) return nullptr;
  const unsigned faces = hb_face_count(blob);
  if (index >= faces) {
    hb_blob_destroy(blob);
    return nullptr;
  }
  hb_face_t* face = hb_face_create(blob, index);
  hb_blob_destroy(blob);
  hb_face_make_immutable(face);
  FontFileRef file(new FontFile(path, index, face));
  std::lock_guard guard(r.lock);
  return r.files.emplace(key, file).first->second;
}

namespace {

// Files registered but not yet given to fontconfig: loading its
// configuration and scanning them costs tens of milliseconds, which a page
// set in the bundled faces alone never needs.
std::mutex& pendingLock() {
  static std::mutex lock;
  return lock;
}

std::vector<std::string>& pendingFiles() {
  static std::vector<std::string> files;
  return files;
}

}  // namespace

std::size_t registerFonts(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return 0;
  std::vector<std::string> paths;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    std::string extension = it->path().extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".ttf" || extension == ".otf" || extension == ".ttc") paths.push_back(it->path().string());
  }
  std::size_t registered = 0;
  for (const std::string& path : paths) {
    for (unsigned index = 0;; ++index) {
      FontFileRef file = FontFile::open(path, index);
      if (!file) break;
      ++registered;
      Registry& r = registry();
      std::lock_guard guard(r.lock);
      if (!file->postScriptName().empty()) r.byPostScriptName.emplace(file->postScriptName(), file);
    }
    std::lock_guard guard(pendingLock());
    pendingFiles().push_back(path);
  }
  return registered;
}

void addRegisteredFontsToFontconfig() {
  std::lock_guard guard(pendingLock());
  for (const std::string& path : pendingFiles()) {
    FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str()));
  }
  pendingFiles().clear();
}

FontFileRef registeredFont(const std::string& postScriptName) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  auto found = r.byPostScriptName.find(postScriptName);
  return found == r.byPostScriptName.end() ? nullptr : found->second;
}

}  // namespace lumard::text
