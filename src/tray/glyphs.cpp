#include "tray/glyphs.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace ortavo_app::tray {

namespace shell = ortavo::shell;

namespace {

struct Colour {
  float r, g, b;
};
struct Point {
  float x, y;
};

constexpr Colour rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

constexpr Colour state_colour(TrayIconState state) {
  switch (state) {
    case TrayIconState::disconnected: return rgb(255, 255, 255);
    case TrayIconState::protected_: return rgb(30, 255, 170);
    case TrayIconState::failed: return rgb(255, 91, 91);
    case TrayIconState::working:
    case TrayIconState::degraded:
    case TrayIconState::unreachable: return rgb(245, 166, 35);
  }
  return rgb(245, 166, 35);
}

constexpr Colour dot_colour = rgb(255, 91, 91);
constexpr Colour ring_colour = rgb(26, 26, 26);
constexpr Colour black = rgb(0, 0, 0);

constexpr std::array<Point, 13> shield = {{{8, 3},
                                           {24, 3},
                                           {25, 4},
                                           {25, 15},
                                           {24, 19.5f},
                                           {21.5f, 23.5f},
                                           {18.5f, 26.5f},
                                           {16, 29},
                                           {13.5f, 26.5f},
                                           {10.5f, 23.5f},
                                           {8, 19.5f},
                                           {7, 15},
                                           {7, 4}}};

constexpr float stroke = 1.3f;
constexpr float outline = 1.1f;

float segment_distance(Point p, Point a, Point b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length = dx * dx + dy * dy;
  float t = length > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length : 0.0f;
  t = std::fmax(0.0f, std::fmin(1.0f, t));
  const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return std::sqrt(ex * ex + ey * ey);
}

bool near(Point p, Point a, Point b) { return segment_distance(p, a, b) <= stroke; }

float shield_distance(Point p) {
  float best = INFINITY;
  for (std::size_t i = 0; i < shield.size(); ++i)
    best = std::fmin(best, segment_distance(p, shield[i], shield[(i + 1) % shield.size()]));
  return best;
}

// Even-odd rule.
bool inside_shield(Point p) {
  bool inside = false;
  for (std::size_t i = 0, j = shield.size() - 1; i < shield.size(); j = i++) {
    const Point a = shield[i], b = shield[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

float squared(float x) { return x * x; }

std::optional<Colour> sample(TrayIconState state, bool badge, Point p) {
  if (badge) {
    const float d = squared(p.x - 25) + squared(p.y - 7);
    if (d <= 23.04f) return dot_colour;
    if (d <= 40.96f) return ring_colour;
  }
  const Colour colour = state_colour(state);
  const float d = shield_distance(p);
  if (state == TrayIconState::protected_) {
    if (near(p, {10.5f, 16.5f}, {14.5f, 20.5f}) || near(p, {14.5f, 20.5f}, {21.5f, 12.5f})) return black;
    if (d <= outline || inside_shield(p)) return colour;
    return std::nullopt;
  }
  if (d <= outline) return colour;
  switch (state) {
    case TrayIconState::disconnected: return std::nullopt;
    case TrayIconState::working: {
      const float r = std::sqrt(squared(p.x - 16) + squared(p.y - 16));
      if (p.y <= 16 && std::fabs(r - 5) <= stroke) return colour;
      return std::nullopt;
    }
    case TrayIconState::degraded:
      if (near(p, {16, 10}, {16, 18}) || squared(p.x - 16) + squared(p.y - 22) <= 2.56f) return colour;
      return std::nullopt;
    case TrayIconState::failed:
      if (near(p, {11.5f, 11.5f}, {20.5f, 20.5f}) || near(p, {20.5f, 11.5f}, {11.5f, 20.5f})) return colour;
      return std::nullopt;
    case TrayIconState::unreachable:
      if (near(p, {6, 26}, {26, 6})) return colour;
      return std::nullopt;
    case TrayIconState::protected_: break;
  }
  return std::nullopt;
}

std::uint8_t channel(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::round(value * 255.0), 0.0, 255.0));
}

shell::TrayImage draw(TrayIconState state, bool badge) {
  shell::TrayImage image{glyph_size, glyph_size, std::vector<std::uint8_t>(glyph_size * glyph_size * 4, 0)};
  for (std::uint32_t k = 0; k < glyph_size; ++k) {
    for (std::uint32_t i = 0; i < glyph_size; ++i) {
      int covered = 0;
      double r = 0, g = 0, b = 0;
      for (int l = 0; l < 3; ++l) {
        for (int j = 0; j < 3; ++j) {
          const Point p{static_cast<float>(i) + (j + 0.5f) / 3, static_cast<float>(k) + (l + 0.5f) / 3};
          if (auto colour = sample(state, badge, p)) {
            ++covered;
            r += colour->r, g += colour->g, b += colour->b;
          }
        }
      }
      if (covered == 0) continue;
      auto* pixel = &image.rgba[(k * glyph_size + i) * 4];
      pixel[0] = channel(r / covered);
      pixel[1] = channel(g / covered);
      pixel[2] = channel(b / covered);
      pixel[3] = channel(covered / 9.0);
    }
  }
  return image;
}

// Entries are never removed. The lock is held while drawing, so each glyph is drawn once; a std::mutex stays
// usable whatever its last holder did.
std::mutex cache_lock;
std::map<std::pair<TrayIconState, bool>, shell::TrayImage>& cache() {
  static std::map<std::pair<TrayIconState, bool>, shell::TrayImage> glyphs;
  return glyphs;
}

}  // namespace

shell::TrayImage render_tray_icon(TrayIconState state, bool badge) {
  std::lock_guard lock(cache_lock);
  auto& glyphs = cache();
  auto found = glyphs.find({state, badge});
  if (found == glyphs.end()) found = glyphs.emplace(std::pair{state, badge}, draw(state, badge)).first;
  return found->second;
}

void fill_tray_glyph_cache() {
  for (std::size_t i = 0; i < tray_icon_state_count; ++i)
    for (bool badge : {false, true}) (void)render_tray_icon(static_cast<TrayIconState>(i), badge);
}

std::optional<shell::TrayImage> tray_icon_image(std::span<const std::uint8_t> png, const TrayImageDecoder& decode,
                                                TrayIconState state, bool badge) {
  auto image = png.empty() || !decode ? std::nullopt : decode(png);
  if (!image) return render_tray_icon(state, badge);
  if (!shell::validate_tray_image(*image)) return std::nullopt;
  return image;
}

TrayIconState tray_icon_for(ortavo::ipc::LinkState link, const std::optional<std::string>& tunnel) {
  if (link != ortavo::ipc::LinkState::Ready) return TrayIconState::unreachable;
  if (!tunnel) return TrayIconState::disconnected;
  const std::string_view state = *tunnel;
  if (state == "connected") return TrayIconState::protected_;
  if (state == "connecting" || state == "preparing" || state == "stopping") return TrayIconState::working;
  if (state == "reconnecting") return TrayIconState::degraded;
  if (state == "failed") return TrayIconState::failed;
  return TrayIconState::disconnected;
}

}  // namespace ortavo_app::tray
