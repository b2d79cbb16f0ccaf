#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/Color.hpp"
#include "platform/ui/app/Path.hpp"

namespace ui {

// Records drawing calls. View::display() makes one current around draw().
class GraphicsContext {
public:
  struct Stroke {
    Path path;
    std::optional<Color> color;
    double lineWidth = 1;
    std::vector<double> dashPattern;
    double dashPhase = 0;
    bool operator==(const Stroke&) const = default;
  };
  struct Fill {
    Path path;
    std::optional<Color> color;
    bool operator==(const Fill&) const = default;
  };

  // The context drawing goes into now, or null outside a drawing pass.
  static GraphicsContext* current();

  void setStrokeColor(Color color) { strokeColor_ = color; }
  void setFillColor(Color color) { fillColor_ = color; }
  void setLineWidth(double width) { lineWidth_ = width; }
  void setLineDash(double phase, std::vector<double> pattern) {
    dashPhase_ = phase;
    dashPattern_ = std::move(pattern);
  }
  void addPath(Path path) { paths_.push_back(std::move(path)); }
  // Strokes and then clears the current paths.
  void strokePath();
  void fillPath();

  const std::vector<Stroke>& strokes() const { return strokes_; }
  const std::vector<Fill>& fills() const { return fills_; }

  // Makes `context` current for its lifetime.
  class Scope {
  public:
    explicit Scope(GraphicsContext& context);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    GraphicsContext* previous_;
  };

private:
  std::optional<Color> strokeColor_;
  std::optional<Color> fillColor_;
  double lineWidth_ = 1;
  std::vector<double> dashPattern_;
  double dashPhase_ = 0;
  std::vector<Path> paths_;
  std::vector<Stroke> strokes_;
  std::vector<Fill> fills_;
};

}  // namespace ui
