// Cairo's hard limits, guarded in one place. Cairo silently wraps device
// coordinates outside its 24.8 fixed-point range, refuses image surfaces over
// 32,767 pixels a side, and puts a context into a permanent error state for a
// non-invertible matrix or an invalid dash; any of these would blank a page.
#pragma once

#include <cairo.h>

#include <span>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"

namespace lumard::graphics::cairo_limits {

// Largest surface side cairo's image backend accepts.
constexpr int kMaxSurfaceSide = 32767;
// Coordinates on the target surface are kept within ±kMaxBackend. Cairo's
// 24.8 fixed point would allow ±8,388,607, but its rasteriser (1.16) drops a
// slanted edge spanning about 95,000 pixels or more, even when the edge
// crosses the surface; a box of ±32,768 holds the largest surface whole.
constexpr double kMaxBackend = 32768.0;
// Largest stroke width on the target surface, so that stroked outlines stay
// well inside that span too.
constexpr double kMaxBackendLineWidth = 16384.0;

bool isValidSurfaceSize(int width, int height);
bool isValidSurfaceSize(double width, double height);

// Whether cairo would accept this matrix (finite and invertible by its test).
bool isUsableMatrix(const cairo_matrix_t& m);

// Replaces cairo's current path with `path` as seen through the current
// matrix. Parts beyond ±kMaxBackend on the target surface are moved onto that
// boundary, which keeps every fill and clip exact inside it; curves that
// cross it are split first.
// Returns false and leaves an empty path when a coordinate is not finite.
bool setPath(cairo_t* cr, const Path& path);

// Whether a user-space point lands inside the kept range on the target
// surface; Cairo wraps glyph positions beyond it around like any coordinate.
bool isInRange(cairo_t* cr, Point user);

// How many target-surface pixels one unit of user space spans at most.
double backendScale(cairo_t* cr);

// Sets the dash; an empty list, or one with a negative or non-finite length
// or nothing but zeros, makes lines solid.
void setDash(cairo_t* cr, double phase, std::span<const double> lengths);

// Strokes the current path with the line width held within
// kMaxBackendLineWidth on the target surface.
void strokeWithinLimits(cairo_t* cr);

AffineTransform toTransform(const cairo_matrix_t& m);
cairo_matrix_t toMatrix(const AffineTransform& t);

}  // namespace lumard::graphics::cairo_limits
