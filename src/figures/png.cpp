#include "figures/png.hpp"

#include <cmath>

#include "analysis/atomic_file.hpp"
#include "model/error.hpp"

#ifdef MARLUNE_HAVE_PNG
#include <cairo.h>
#include <librsvg/rsvg.h>
#endif

namespace marlune {

#ifdef MARLUNE_HAVE_PNG

namespace {

// The library's message without the line break some of its messages end with.
std::string MessageOf(GError* error, const char* otherwise) {
  std::string message = error != nullptr ? error->message : otherwise;
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  if (error != nullptr) g_error_free(error);
  return message;
}

// Owners of the C library's objects, so that every path out of PngOfSvg releases them.
struct Handle {
  RsvgHandle* handle = nullptr;
  ~Handle() {
    if (handle != nullptr) g_object_unref(handle);
  }
};
struct Surface {
  cairo_surface_t* surface = nullptr;
  ~Surface() {
    if (surface != nullptr) cairo_surface_destroy(surface);
  }
};
struct Context {
  cairo_t* cairo = nullptr;
  ~Context() {
    if (cairo != nullptr) cairo_destroy(cairo);
  }
};

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool PngAvailable() {
  return true;
}

std::string PngOfSvg(std::string_view svg, double scale) {
  GError* error = nullptr;
  Handle handle{
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error)};
  if (handle.handle == nullptr) {
    throw RunError("cannot draw the picture as PNG: " + MessageOf(error, "not an SVG picture"));
  }
  double width = 0;
  double height = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.handle, &width, &height) || !(width > 0) ||
      !(height > 0) || !(scale > 0) || width * scale > 32767 || height * scale > 32767) {
    throw RunError("cannot draw the picture as PNG: it has no size in pixels that PNG takes");
  }
  const int columns = static_cast<int>(std::ceil(width * scale));
  const int lines = static_cast<int>(std::ceil(height * scale));
  Surface surface{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, columns, lines)};
  Context context{cairo_create(surface.surface)};
  // A white ground: a transparent PNG shows black in some viewers.
  cairo_set_source_rgb(context.cairo, 1, 1, 1);
  cairo_paint(context.cairo);
  cairo_scale(context.cairo, scale, scale);
  const RsvgRectangle viewport{0, 0, width, height};
  if (!rsvg_handle_render_document(handle.handle, context.cairo, &viewport, &error)) {
    throw RunError("cannot draw the picture as PNG: " + MessageOf(error, "unknown failure"));
  }
  cairo_surface_flush(surface.surface);
  std::string png;
  if (cairo_surface_write_to_png_stream(surface.surface, AppendBytes, &png) !=
      CAIRO_STATUS_SUCCESS) {
    throw RunError("cannot draw the picture as PNG: the image could not be encoded");
  }
  return png;
}

#else

bool PngAvailable() {
  return false;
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
