#include "figures/png.hpp"

#include <cmath>
#include <string>

#include "analysis/atomic_file.hpp"
#include "model/error.hpp"

#ifdef MARLUNE_HAVE_PNG
#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>
#endif

namespace marlune {

#ifdef MARLUNE_HAVE_PNG

namespace {

// The renderer's libraries are opened when a picture is drawn, not linked: librsvg brings some
// forty libraries of its own, which every start of the command line would otherwise load. The
// soname is that of the library the build's headers describe.
constexpr const char* kRenderer = "librsvg-2.so.2";

// The functions of librsvg, cairo and GLib that drawing needs, looked up in the library opened
// (its dependencies, cairo and GLib among them, are searched too).
class Renderer {
 public:
  Renderer() {
    // Kept loaded once opened (NODELETE): GLib's type system cannot be unloaded safely.
    library_ = dlopen(kRenderer, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library_ == nullptr) {
      const char* reason = dlerror();
      problem_ = std::string(kRenderer) + " could not be loaded (" +
                 (reason != nullptr ? reason : "no reason given") +
                 "); install it (Debian: librsvg2-2)";
      return;
    }
    Find(new_from_data, "rsvg_handle_new_from_data");
    Find(intrinsic_size, "rsvg_handle_get_intrinsic_size_in_pixels");
    Find(render_document, "rsvg_handle_render_document");
    Find(object_unref, "g_object_unref");
    Find(error_free, "g_error_free");
    Find(surface_create, "cairo_image_surface_create");
    Find(surface_destroy, "cairo_surface_destroy");
    Find(surface_flush, "cairo_surface_flush");
    Find(write_png, "cairo_surface_write_to_png_stream");
    Find(create, "cairo_create");
    Find(destroy, "cairo_destroy");
    Find(set_source_rgb, "cairo_set_source_rgb");
    Find(paint, "cairo_paint");
    Find(scale, "cairo_scale");
  }
  ~Renderer() {
    if (library_ != nullptr) dlclose(library_);
  }
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Empty when every function was found; else what is missing.
  const std::string& problem() const { return problem_; }

  decltype(&rsvg_handle_new_from_data) new_from_data = nullptr;
  decltype(&rsvg_handle_get_intrinsic_size_in_pixels) intrinsic_size = nullptr;
  decltype(&rsvg_handle_render_document) render_document = nullptr;
  decltype(&g_object_unref) object_unref = nullptr;
  decltype(&g_error_free) error_free = nullptr;
  decltype(&cairo_image_surface_create) surface_create = nullptr;
  decltype(&cairo_surface_destroy) surface_destroy = nullptr;
  decltype(&cairo_surface_flush) surface_flush = nullptr;
  decltype(&cairo_surface_write_to_png_stream) write_png = nullptr;
  decltype(&cairo_create) create = nullptr;
  decltype(&cairo_destroy) destroy = nullptr;
  decltype(&cairo_set_source_rgb) set_source_rgb = nullptr;
  decltype(&cairo_paint) paint = nullptr;
  decltype(&cairo_scale) scale = nullptr;

 private:
  template <typename Function>
  void Find(Function& function, const char* name) {
    if (!problem_.empty()) return;
    function = reinterpret_cast<Function>(dlsym(library_, name));
    if (function == nullptr) problem_ = std::string(kRenderer) + " has no " + name;
  }

  void* library_ = nullptr;
  std::string problem_;
};

// The library's message without the line break some of its messages end with.
std::string MessageOf(const Renderer& r, GError* error, const char* otherwise) {
  std::string message = error != nullptr ? error->message : otherwise;
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  if (error != nullptr) r.error_free(error);
  return message;
}

// Owners of the C library's objects, so that every path out of PngOfSvg releases them.
struct Handle {
  const Renderer& r;
  RsvgHandle* handle = nullptr;
  ~Handle() {
    if (handle != nullptr) r.object_unref(handle);
  }
};
struct Surface {
  const Renderer& r;
  cairo_surface_t* surface = nullptr;
  ~Surface() {
    if (surface != nullptr) r.surface_destroy(surface);
  }
};
struct Context {
  const Renderer& r;
  cairo_t* cairo = nullptr;
  ~Context() {
    if (cairo != nullptr) r.destroy(cairo);
  }
};

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool PngAvailable() {
  return Renderer().problem().empty();
}

void RequirePng() {
  const Renderer r;
  if (!r.problem().empty()) throw RunError("cannot draw the picture as PNG: " + r.problem());
}

std::string PngOfSvg(std::string_view svg, double scale) {
  const Renderer r;
  if (!r.problem().empty()) throw RunError("cannot draw the picture as PNG: " + r.problem());
  GError* error = nullptr;
  Handle handle{r,
                r.new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error)};
  if (handle.handle == nullptr) {
    throw RunError("cannot draw the picture as PNG: " + MessageOf(r, error, "not an SVG picture"));
  }
  double width = 0;
  double height = 0;
  if (!r.intrinsic_size(handle.handle, &width, &height) || !(width > 0) || !(height > 0) ||
      !(scale > 0) || width * scale > 32767 || height * scale > 32767) {
    throw RunError("cannot draw the picture as PNG: it has no size in pixels that PNG takes");
  }
  const int columns = static_cast<int>(std::ceil(width * scale));
  const int lines = static_cast<int>(std::ceil(height * scale));
  Surface surface{r, r.surface_create(CAIRO_FORMAT_ARGB32, columns, lines)};
  Context context{r, r.create(surface.surface)};
  // A white ground: a transparent PNG shows black in some viewers.
  r.set_source_rgb(context.cairo, 1, 1, 1);
  r.paint(context.cairo);
  r.scale(context.cairo, scale, scale);
  const RsvgRectangle viewport{0, 0, width, height};
  if (!r.render_document(handle.handle, context.cairo, &viewport, &error)) {
    throw RunError("cannot draw the picture as PNG: " + MessageOf(r, error, "unknown failure"));
  }
  r.surface_flush(surface.surface);
  std::string png;
  if (r.write_png(surface.surface, AppendBytes, &png) != CAIRO_STATUS_SUCCESS) {
    throw RunError("cannot draw the picture as PNG: the image could not be encoded");
  }
  return png;
}

#else

bool PngAvailable() {
  return false;
}

void RequirePng() {
  PngOfSvg("");
}

std::string PngOfSvg(std::string_view, double) {
  throw RunError(
      "this build of marlune has no PNG output (it was built without librsvg and cairo); "
      "write the SVG picture instead");
}

#endif

void WritePng(std::string_view svg, const std::string& path, double scale) {
  // Drawn before the file is opened, so that a picture that cannot be drawn leaves no file.
  const std::string png = PngOfSvg(svg, scale);
  WriteFileAtomically(path, png);
}

}  // namespace marlune
