// A build tool: turns the program's PNG drawings into C++ arrays of pixels,
// so that the program shows its icon without decoding an image at start
// (decoding one makes Qt look through, and load, its image-format plugins).
// Usage: icon_pixels OUTPUT.cpp PNG...   (each drawing square; 16 x 16 first)
#include <QImage>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: icon_pixels OUTPUT.cpp PNG...\n");
    return 2;
  }
  std::ofstream out(argv[1]);
  out << "// Made by icon_pixels from the PNG drawings; do not edit.\n"
         "#include \"app/ProgramIconPixels.h\"\n\nnamespace {\n\n";
  std::string table;
  for (int i = 2; i < argc; ++i) {
    const QImage image = QImage(QString::fromLocal8Bit(argv[i])).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull() || image.width() != image.height()) {
      std::fprintf(stderr, "icon_pixels: %s is no square picture\n", argv[i]);
      return 1;
    }
    const std::string name = "kPixels" + std::to_string(i - 2);
    out << "// " << argv[i] << "\nconstexpr std::uint32_t " << name << "[] = {";
    for (int y = 0; y < image.height(); ++y) {
      const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
      out << "\n ";
      for (int x = 0; x < image.width(); ++x) {
        char word[16];
        std::snprintf(word, sizeof word, " 0x%08x,", line[x]);
        out << word;
      }
    }
    out << "\n};\n\n";
    table += "    {" + std::to_string(image.width()) + ", " + name + "},\n";
  }
  out << "}  // namespace\n\nconst std::array<TIconPixels, " << argc - 2
      << "> ProgramIconPixels{{\n" << table << "}};\n";
  return out.good() ? 0 : 1;
}
