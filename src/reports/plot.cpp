// The character-cell plot of observed ("o") and fitted ("x") values against X1 on a 31 x 69
// canvas; both axes start at zero and end 5% beyond the largest value. It prints and keeps nothing.
#include "reports/plot.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "util/layout.hpp"
#include "util/limits.hpp"
#include "util/text.hpp"

namespace rivo {

namespace {

constexpr int kRows = 31;     // 0 (bottom) .. 30 (top)
constexpr int kColumns = 69;  // 0 .. 66 framed, 67 and 68 right of the frame
constexpr int kFramed = 67;
constexpr std::size_t kLabelLength = 25;

using Canvas = std::array<std::array<char, kColumns>, kRows>;

// NaN entries drop out; a column of nothing but NaN has a NaN maximum.
[[nodiscard]] double maximum(std::span<const double> v, std::size_t n) {
  double m = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t i = 0; i < n; ++i) m = std::fmax(m, v[i]);
  return m;
}

[[nodiscard]] Canvas empty_canvas() {
  Canvas canvas{};
  for (auto& row : canvas) row.fill(' ');
  for (const int r : {0, 16, 30}) {
    for (int c = 0; c < kFramed; ++c) canvas[r][c] = '.';
  }
  for (int r = 0; r < kRows; ++r) {
    canvas[r][0] = '|';
    canvas[r][66] = '|';
  }
  for (int r = 1; r <= 29; ++r) canvas[r][34] = '|';
  return canvas;
}

// A cell already holding a point shows the overlap mark.
void place(Canvas& canvas, double column, double row, char mark) {
  const double c = std::trunc(column);
  const double r = std::trunc(row);
  if (!std::isfinite(c) || !std::isfinite(r)) return;
  if (c < 0.0 || c > kColumns - 1 || r < 0.0 || r > kRows - 1) return;
  char& cell = canvas[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
  cell = (cell == ' ' || cell == '.' || cell == '|') ? mark : '*';
}

// One plot line as the layout "1x, 100a1, a10" writes the row characters and the label
// characters given as single-character values: a blank, `count` row characters and the label.
void write_row(std::ostream& out, const Canvas& canvas, int r, int count, std::string_view label) {
  std::array<char, 1 + kColumns + 10 + 1> line;
  std::size_t n = 0;
  line[n++] = ' ';
  const auto& cells = canvas[static_cast<std::size_t>(r)];
  for (int c = 0; c < count; ++c) line[n++] = cells[static_cast<std::size_t>(c)];
  for (const char ch : label.substr(0, 10)) line[n++] = ch;
  line[n++] = '\n';
  out.write(line.data(), static_cast<std::streamsize>(n));
}

}  // namespace

std::string real2str(double value) {
  if (value == 0.0) return padded("0", kLabelLength);
  const std::string field = format_g(value, 12, 5);
  const auto first = field.find_first_not_of(' ');
  std::string text = first == std::string::npos ? std::string() : field.substr(first);
  text = std::string(trimmed(text));
  // A minus sign in front protects the zero.
  if (!text.empty() && text.front() == '0') text.erase(0, 1);

  const auto e = text.find('E');
  std::string mantissa = text.substr(0, e);
  std::string exponent = e == std::string::npos ? std::string() : text.substr(e);
  if (const auto at = text.find("E+0"); at != std::string::npos) {
    exponent = "E" + text.substr(at + 3);
  } else if (const auto at2 = text.find("E+"); at2 != std::string::npos) {
    exponent = "E" + text.substr(at2 + 2);
  }
  if (const auto at = text.find("E-0"); at != std::string::npos) {
    exponent = "E-" + text.substr(at + 3);
  }

  if (mantissa.find('.') != std::string::npos) {
    while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
  }
  return padded(mantissa + exponent, kLabelLength);
}

void plot2scrn(std::ostream& out, std::string_view modelname, std::span<const double> x1,
               std::span<const double> y1, std::span<const double> ycalc) {
  const std::size_t n = x1.size();
  const double xe = 1.05 * maximum(x1, n);
  const double gx = 65.0 / xe;
  const double ye = 1.05 * std::fmax(maximum(y1, n), maximum(ycalc, n));
  const double gy = 29.0 / ye;

  Canvas canvas = empty_canvas();
  for (std::size_t i = 0; i < n; ++i) {
    place(canvas, (x1[i] + 0.01 * xe) * gx, (y1[i] + 0.01 * ye) * gy, 'o');
  }
  for (std::size_t i = 0; i < n; ++i) {
    place(canvas, (x1[i] + 0.01 * xe) * gx, (ycalc[i] + 0.01 * ye) * gy, 'x');
  }

  const std::string top_label = (" " + real2str(ye)).substr(0, 10);
  const std::string middle_label = (" " + real2str(0.5 * ye)).substr(0, 10);
  const std::string bottom_label = padded(" 0", 10);
  const std::string x_middle(trimmed(real2str(0.5 * xe)));
  const std::string x_end(trimmed(real2str(xe)));
  // The title is the model name's 512-character buffer, so a56 always takes its first 56
  // characters.
  const std::string title = padded(modelname, text_length);

  static const Layout single("a");
  static const Layout title_layout("/tr17, a56");
  static const Layout y_caption("tr68, a");
  static const Layout x_labels("1x, a5, 28x, a5, 27x, a5");
  static const Layout x_caption("/tr32, a");
  static const Layout legend("/a");
  write_layout(out, single, {" "});
  write_layout(out, title_layout, {title});
  write_layout(out, y_caption, {"Y-VALUE"});
  write_row(out, canvas, 30, kFramed, top_label);
  for (int r = 29; r >= 0; --r) {
    if (r == 16) {
      write_row(out, canvas, r, kFramed, middle_label);
    } else if (r == 0) {
      write_row(out, canvas, r, kColumns, bottom_label);
    } else {
      write_row(out, canvas, r, kColumns, {});
    }
  }
  write_layout(out, x_labels, {"0", x_middle, x_end});
  write_layout(out, x_caption, {"X-VALUE"});
  write_layout(out, legend, {"  Legend: o = observed    x = fitted    * = overlap"});
}

}  // namespace rivo
