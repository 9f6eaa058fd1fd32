// A first edge calculation through the module's exported interface.
//
//   edge_finder_example [image.pgm | image.png | --scene] [edges.csv] [--draw picture.png] [--control]
//
// Reads a grey or colour image (binary or plain PGM, or PNG, of 8 or 16 bits; colour is
// turned grey, 16-bit samples are calculated on as they are), or without a file generates a scene
// of its own (a ramp, three disks, a rectangle, light noise). It allocates a contour context
// and a result, asks for the size, length, box and centre of gravity of every edge, runs the
// calculation with the default settings, prints the number of edges and a table of the
// largest ones, and writes every edgel as CSV (label, edgel index, x, y; default edges.csv in
// the current directory). With --draw it also draws, through ZedgeDraw, the boxes (green), the
// chain approximations (yellow segments, cyan vertices) and the edges (red) over the image and
// writes the picture as a PNG file. With --control it first opens the module's "Edge Control"
// dialog on the image (on a desktop), where the settings can be tuned by hand and tried with
// "Calculate"; after OK the program calculates with the tuned settings, after Cancel with the
// ones it had. A file that cannot be read, an output file that cannot be written (found before
// the calculation), or an error reported by the library, ends the program with a message and a
// non-zero exit code (4 when no display can show the dialog).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "image_files.h"
#include "synthetic_scenes.h"
#include "zav_platform.h"
#include "zavedge.h"

namespace {

constexpr int kExitBadInput = 1;
constexpr int kExitLibraryError = 2;
constexpr int kExitOutputError = 3;
constexpr int kExitNoDisplay = 4;
// The module's dialogs take the image file their image tab shows from this variable.
constexpr char kDialogImageVariable[] = "ZEDGE_DIALOG_IMAGE";
// The module's report when no display can show a dialog.
constexpr int64_t kDisplayError = 35002;
constexpr size_t kEdgesShown = 10;
// Below this width or height no edge can be found (the derivative filters' border).
constexpr int64_t kSmallestSide = 3;

// The library reports failures to the core library's error service; the last report of this
// thread tells what went wrong. Prints it and answers true when a report is waiting.
bool LibraryFailed(const char* what) {
  ZavErrorInfo info{};
  if (ZavGetLastError(&info) == 0) return false;
  std::fprintf(stderr, "%s failed: %ls %ls (error %lld in %ls)\n", what, info.category, info.detail,
               static_cast<long long>(info.code), info.operation);
  ZavClearLastError();
  return true;
}

// Frees what the program allocated, whatever way it leaves.
struct Objects {
  ZavId image = 0;
  int64_t context = 0;
  int64_t result = 0;
  ~Objects() {
    if (result != 0) ZedgeFree(result);
    if (context != 0) ZedgeFree(context);
    if (image != 0) ZavBufferFree(image);
  }
};

// One value per included edge, as doubles.
std::vector<double> EdgeValues(int64_t result, int64_t resultType, size_t count) {
  std::vector<double> values(count, 0.0);
  if (count != 0)
    ZedgeGetResult(result, Z_INCLUDED_EDGES, resultType + static_cast<int64_t>(Z_TYPE_DOUBLE), values.data(), nullptr);
  return values;
}

bool WriteEdgelCsv(const char* path, int64_t result, const std::vector<double>& labels) {
  std::FILE* csv = std::fopen(path, "w");
  if (csv == nullptr) {
    std::fprintf(stderr, "cannot write %s: %s\n", path, std::strerror(errno));
    return false;
  }
  std::fprintf(csv, "label,edgel,x,y\n");
  std::vector<double> xs;
  std::vector<double> ys;
  for (size_t position = 0; position < labels.size(); ++position) {
    const int64_t index = static_cast<int64_t>(position);
    int64_t count = 0;
    ZedgeGetResult(result, index, Z_RESULT_NUMBER_OF_EDGELS + static_cast<int64_t>(Z_TYPE_INT64), &count, nullptr);
    if (count <= 0) continue;
    xs.assign(static_cast<size_t>(count), 0.0);
    ys.assign(static_cast<size_t>(count), 0.0);
    ZedgeGetResult(result, index, Z_EDGEL_XY + static_cast<int64_t>(Z_TYPE_DOUBLE), xs.data(), ys.data());
    for (size_t k = 0; k < xs.size(); ++k) std::fprintf(csv, "%.0f,%zu,%.4f,%.4f\n", labels[position], k, xs[k], ys[k]);
  }
  const bool written = std::ferror(csv) == 0;
  if (std::fclose(csv) != 0 || !written) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return false;
  }
  return true;
}

// Draws the boxes, the approximations and the edges over the image and writes the picture.
bool DrawPicture(const char* path, const scenes::GreyImage& picture, int64_t result) {
  const int64_t w = picture.width;
  const int64_t h = picture.height;
  const ZavId overlay = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, 3, w, h, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  const ZavId gc = ZavGraphicsAlloc(ZAV_DEFAULT_SYSTEM);
  bool ok = overlay != 0 && gc != 0;
  std::vector<uint8_t> planes(static_cast<size_t>(w * h * 3));
  for (size_t c = 0; c < 3; ++c) std::copy(picture.pixels.begin(), picture.pixels.end(), planes.begin() + c * w * h);
  if (ok) ZavBufferPutBlock(overlay, planes.data(), 0, ZAV_ALL_BANDS);
  // Colours as 0xBBGGRR; each drawing goes over the ones before it.
  const struct {
    double colour;
    int64_t operation;
  } layers[] = {{0x00FF00, 0x20}, {0x00FFFF, 0x800}, {0x0000FF, 0x4}, {0xFFFF00, 0x400}};
  for (const auto& layer : layers) {
    if (!ok) break;
    ZavGraphicsControl(gc, ZAV_GC_COLOR, layer.colour);
    ZedgeDraw(gc, result, overlay, layer.operation, Z_DEFAULT, Z_DEFAULT);
    ok = !LibraryFailed("drawing");
  }
  std::vector<uint8_t> rgb(planes.size());
  if (ok) {
    ZavBufferGetBlock(overlay, planes.data(), 0, ZAV_ALL_BANDS);
    for (size_t i = 0; i < static_cast<size_t>(w * h); ++i) {
      for (size_t c = 0; c < 3; ++c) rgb[i * 3 + c] = planes[c * static_cast<size_t>(w * h) + i];
    }
  }
  if (gc != 0) ZavGraphicsFree(gc);
  if (overlay != 0) ZavBufferFree(overlay);
  if (!ok) return false;
  std::string message;
  if (!image_files::WriteColourPng(path, w, h, rgb, &message)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return false;
  }
  return true;
}

// Writes the generated scene as a binary PGM into a new temporary file; answers its path, empty
// when it cannot be written.
std::string WriteTemporaryScene(const scenes::GreyImage& picture) {
  const char* folder = std::getenv("TMPDIR");
  std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/edge_scene_XXXXXX.pgm";
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  const int descriptor = mkstemps(name.data(), 4);  // keeps ".pgm": the dialog names the image by it
  if (descriptor < 0) return std::string();
  path = name.data();
  std::FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    close(descriptor);
    std::remove(path.c_str());
    return std::string();
  }
  std::fprintf(file, "P5\n%lld %lld\n255\n", static_cast<long long>(picture.width),
               static_cast<long long>(picture.height));
  const bool written = std::fwrite(picture.pixels.data(), 1, picture.pixels.size(), file) == picture.pixels.size();
  if (std::fclose(file) != 0 || !written) {
    std::remove(path.c_str());
    return std::string();
  }
  return path;
}

// Opens "Edge Control" on the context with the image file shown in its image tab, through the
// dialog form of ZedgeControlDouble (control type 0). Answers 0 when the dialog ran (closed
// with OK or Cancel), else the exit code.
int OpenEdgeControl(int64_t context, const std::string& image_path) {
  setenv(kDialogImageVariable, image_path.c_str(), 1);
  ZavClearLastError();
  ZedgeControlDouble(context, 0, Z_DEFAULT);
  unsetenv(kDialogImageVariable);
  ZavErrorInfo info{};
  if (ZavGetLastError(&info) == 0) return 0;
  const bool no_display = info.code == kDisplayError;
  if (no_display)
    std::fprintf(stderr, "Edge Control cannot be shown: %ls (%ls, error %lld); it needs a desktop.\n", info.category,
                 info.detail, static_cast<long long>(info.code));
  else
    LibraryFailed("Edge Control");
  ZavClearLastError();
  return no_display ? kExitNoDisplay : kExitLibraryError;
}

// Whether a file can be written at path, found out before the calculation so that a wrong
// folder or a read-only file costs no waiting: an existing file must be writable, a new one
// is made and taken away again.
bool CanWrite(const char* path) {
  std::FILE* probe = std::fopen(path, "r+b");
  if (probe != nullptr) {
    std::fclose(probe);
    return true;
  }
  if (errno != ENOENT) return false;
  probe = std::fopen(path, "wb");
  if (probe == nullptr) return false;
  std::fclose(probe);
  std::remove(path);
  return true;
}

void PrintUsage(const char* program) {
  std::printf(
      "usage: %s [image.pgm | image.png | --scene] [edges.csv] [--draw picture.png] [--control]\n"
      "  Finds the edges of a grey or colour image (PGM or PNG, 8 or 16 bits; a generated\n"
      "  scene without a file),\n"
      "  prints the largest ones and writes every edgel to the CSV file; with --draw it\n"
      "  also draws the edges, their boxes and approximations over the image as a PNG.\n"
      "  With --control it first opens the \"Edge Control\" dialog on the image to tune\n"
      "  the settings by hand (it needs a desktop).\n",
      program);
}

}  // namespace

int main(int argc, char** argv) {
  // --draw and its file name, and --control, may stand anywhere; the other arguments keep
  // their places.
  const char* draw_path = nullptr;
  bool control = false;
  std::vector<char*> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--control") == 0) {
      control = true;
    } else if (std::strcmp(argv[i], "--draw") == 0) {
      if (i + 1 >= argc) {
        PrintUsage(argv[0]);
        return kExitBadInput;
      }
      draw_path = argv[++i];
    } else {
      args.push_back(argv[i]);
    }
  }
  argc = static_cast<int>(args.size());
  argv = args.data();
  if (argc > 3 || (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))) {
    PrintUsage(argv[0]);
    return argc > 3 ? kExitBadInput : 0;
  }
  const bool generate = argc < 2 || std::strcmp(argv[1], "--scene") == 0;
  const char* csv_path = argc > 2 ? argv[2] : "edges.csv";

  for (const char* output : {csv_path, draw_path}) {
    if (output != nullptr && !CanWrite(output)) {
      std::fprintf(stderr, "cannot write %s: %s\n", output, std::strerror(errno));
      return kExitOutputError;
    }
  }

  scenes::GreyImage picture;
  std::vector<uint16_t> deep;  // the samples of a 16-bit file, calculated on as they are
  if (generate) {
    picture = scenes::DemoScene(640, 480);
    std::printf("generated scene: 640 x 480, a ramp, three disks, a rectangle, light noise\n");
  } else {
    image_files::ReadOutcome read = image_files::ReadImageFile(argv[1]);
    if (!read.ok) {
      std::fprintf(stderr, "%s\n", read.message.c_str());
      return kExitBadInput;
    }
    picture = std::move(read.image);
    deep = std::move(read.deep);
    std::printf("image %s: %lld x %lld%s\n", argv[1], static_cast<long long>(picture.width),
                static_cast<long long>(picture.height), deep.empty() ? "" : ", 16-bit");
  }

  ZavClearLastError();
  Objects objects;
  objects.image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, picture.width, picture.height, deep.empty() ? ZAV_8U : ZAV_16U,
                                   ZAV_ATTR_PROC, nullptr);
  if (objects.image == 0 || LibraryFailed("image allocation")) return kExitLibraryError;
  ZavBufferPut2d(objects.image, 0, 0, picture.width, picture.height,
                 deep.empty() ? static_cast<const void*>(picture.pixels.data()) : deep.data());
  if (LibraryFailed("image upload")) return kExitLibraryError;

  ZedgeAlloc(ZAV_DEFAULT_SYSTEM, Z_CONTOUR, Z_DEFAULT, &objects.context);
  ZedgeAllocResult(ZAV_DEFAULT_SYSTEM, Z_DEFAULT, &objects.result);
  if (objects.context == 0 || objects.result == 0 || LibraryFailed("allocation")) return kExitLibraryError;

  // Every other setting keeps its default: the Shen filter, automatic thresholds, fast chaining.
  for (const int64_t feature : {Z_SIZE, Z_LENGTH, Z_BOX, Z_CENTER_OF_GRAVITY})
    ZedgeControlDouble(objects.context, feature, Z_ENABLE);
  if (draw_path != nullptr) ZedgeControlInt64(objects.context, Z_CHAIN_APPROXIMATION, Z_LINE);
  if (LibraryFailed("feature request")) return kExitLibraryError;

  if (control) {
    // The dialog loads the image from its file, as its "Open..." would: the generated scene
    // goes through a temporary file.
    const std::string image_path = generate ? WriteTemporaryScene(picture) : std::string(argv[1]);
    if (image_path.empty()) {
      std::fprintf(stderr, "cannot write the scene for Edge Control: %s\n", std::strerror(errno));
      return kExitOutputError;
    }
    const int exit_code = OpenEdgeControl(objects.context, image_path);
    if (generate) std::remove(image_path.c_str());
    if (exit_code != 0) return exit_code;
    std::printf("Edge Control closed: calculating with the settings it left\n");
  }

  ZedgeCalculate(objects.context, objects.image, 0, 0, 0, objects.result, Z_DEFAULT);
  if (LibraryFailed("calculation")) return kExitLibraryError;

  int64_t edge_count = 0;
  ZedgeGetResult(objects.result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + static_cast<int64_t>(Z_TYPE_INT64), &edge_count,
                 nullptr);
  if (LibraryFailed("reading the number of edges")) return kExitLibraryError;
  std::printf("%lld edges\n", static_cast<long long>(edge_count));
  if (edge_count == 0 && (picture.width < kSmallestSide || picture.height < kSmallestSide))
    std::printf("(an image of %lld x %lld pixels is too small to have edges: they need at least %lld pixels each way)\n",
                static_cast<long long>(picture.width), static_cast<long long>(picture.height),
                static_cast<long long>(kSmallestSide));

  const size_t n = static_cast<size_t>(std::max<int64_t>(edge_count, 0));
  const std::vector<double> labels = EdgeValues(objects.result, Z_RESULT_LABEL_VALUE, n);
  const std::vector<double> sizes = EdgeValues(objects.result, Z_SIZE, n);
  const std::vector<double> lengths = EdgeValues(objects.result, Z_LENGTH, n);
  const std::vector<double> x_min = EdgeValues(objects.result, Z_BOX_X_MIN, n);
  const std::vector<double> y_min = EdgeValues(objects.result, Z_BOX_Y_MIN, n);
  const std::vector<double> x_max = EdgeValues(objects.result, Z_BOX_X_MAX, n);
  const std::vector<double> y_max = EdgeValues(objects.result, Z_BOX_Y_MAX, n);
  const std::vector<double> cog_x = EdgeValues(objects.result, Z_CENTER_OF_GRAVITY_X, n);
  const std::vector<double> cog_y = EdgeValues(objects.result, Z_CENTER_OF_GRAVITY_Y, n);
  if (LibraryFailed("reading the edge features")) return kExitLibraryError;

  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
  if (n != 0) {
    if (n > kEdgesShown)
      std::printf("the %zu largest:\n", kEdgesShown);
    else
      std::printf("largest first:\n");
    std::printf("%6s %7s %9s  %-31s  %s\n", "label", "size", "length", "box (x min, y min)-(x max, y max)",
                "centre of gravity");
    for (size_t k = 0; k < std::min(n, kEdgesShown); ++k) {
      const size_t i = order[k];
      std::printf("%6.0f %7.0f %9.2f  (%6.1f, %6.1f)-(%6.1f, %6.1f)  (%7.2f, %7.2f)\n", labels[i], sizes[i], lengths[i],
                  x_min[i], y_min[i], x_max[i], y_max[i], cog_x[i], cog_y[i]);
    }
  }

  if (!WriteEdgelCsv(csv_path, objects.result, labels)) return kExitOutputError;
  if (LibraryFailed("reading the edgels")) return kExitLibraryError;
  std::printf("edgels written to %s\n", csv_path);
  if (draw_path != nullptr) {
    if (!DrawPicture(draw_path, picture, objects.result)) return kExitOutputError;
    std::printf("picture written to %s\n", draw_path);
  }
  return 0;
}
