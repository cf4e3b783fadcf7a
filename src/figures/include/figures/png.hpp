#pragma once

#include <string>
#include <string_view>

namespace marlune {

// Whether this build can turn a figure into PNG: it needs librsvg and cairo, which a build
// without them (a cross-build, MARLUNE_PNG=OFF) leaves out.
bool PngAvailable();

// Throws the RunError PngOfSvg would for want of the renderer (a build without it, or a
// library that cannot be loaded), so that a front end refuses a PNG before any work.
void RequirePng();

// The PNG image of an SVG picture (one the figures of this program draw: a width and height in
// pixels), rendered at `scale` times its size on a white ground. Throws RunError when the text
// is no picture, or when PngAvailable() is false.
std::string PngOfSvg(std::string_view svg, double scale = 2);

// Writes PngOfSvg(svg, scale) to `path`, whole or not at all.
void WritePng(std::string_view svg, const std::string& path, double scale = 2);

}  // namespace marlune
