// DXF files of real calculations read back by an independent reader (ezdxf under the
// system's Python): its audit finds no error, and the layers, entities, vertex coordinates
// (to the digits written) and closure match the result's edges and approximations.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "end_to_end_support.h"

namespace e2e {
namespace {

// Calculates a small scene, saves the result as DXF to a file and through memory, and describes
// next to each saved file what it should hold, using values read through the exports. The
// descriptions are collected in one list, written as a single JSON file and handed to a Python
// script, whose exit status decides the test. The fixture's directory has to exist before the
// first save, and the whole list has to be complete before ReadBack starts the script.
constexpr const char* kPython = "/usr/bin/python3";
constexpr int64_t kEdgesContent = Z_DEFAULT;
constexpr int64_t kApproximationContent = 0x10200;
constexpr int64_t kBothContents = 0x102D1;

// Fixed notation with 16 decimals, so 0.25 becomes 0.2500000000000000. The largest double has 309
// digits before the point, which with sign, point and decimals makes 327 characters, so 400 is
// enough for finite values.
std::string Number(double value) {
  char text[400];
  std::snprintf(text, sizeof text, "%.16f", value);
  return text;
}

using Points = std::vector<std::pair<double, double>>;

struct ExpectedEntity {
  std::string type;
  std::string layer;
  bool closed = false;
  Points points;
};

struct ExpectedFile {
  std::filesystem::path path;
  std::vector<std::string> layers;
  std::vector<ExpectedEntity> entities;
};

// Coordinates are written as quoted strings, so the reader receives the digits themselves and not
// a number already parsed and rounded. Nothing is escaped: a quote or backslash in a path, layer
// or type would break the JSON.
std::string Json(const std::vector<ExpectedFile>& files) {
  std::ostringstream out;
  out << "{\"files\": [";
  for (size_t f = 0; f < files.size(); ++f) {
    out << (f ? ", " : "") << "{\"path\": \"" << files[f].path.string() << "\", \"layers\": [";
    for (size_t i = 0; i < files[f].layers.size(); ++i) out << (i ? ", " : "") << '"' << files[f].layers[i] << '"';
    out << "], \"entities\": [";
    for (size_t e = 0; e < files[f].entities.size(); ++e) {
      const ExpectedEntity& entity = files[f].entities[e];
      out << (e ? ", " : "") << "{\"type\": \"" << entity.type << "\", \"layer\": \"" << entity.layer
          << "\", \"closed\": " << (entity.closed ? "true" : "false") << ", \"points\": [";
      for (size_t k = 0; k < entity.points.size(); ++k)
        out << (k ? ", " : "") << "[\"" << Number(entity.points[k].first) << "\", \"" << Number(entity.points[k].second)
            << "\"]";
      out << "]}";
    }
    out << "]}";
  }
  out << "]}";
  return out.str();
}

class DxfReadbackTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    // The import is tried in a separate process and only its exit status counts. Skipping here
    // leaves dir_ empty, which TearDown uses to tell that there is no directory to remove.
    if (std::system((std::string(kPython) + " -c 'import ezdxf' 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "python3-ezdxf is not installed for " << kPython << ": the DXF read-back is not checked";
    // The process id keeps test processes that run at the same time out of each other's files.
    dir_ = std::filesystem::temp_directory_path() / ("zedge_dxf_readback_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    EndToEndTest::TearDown();
  }

  // Three disks and a rectangle, calculated with chain approximation; calibrated when a
  // matrix is given.
  int64_t Calculate(const double* calibration) {
    scenes::Canvas canvas(160, 120, 40.0);
    scenes::Disk{40.3, 38.6, 18.2}.PaintOn(canvas, 210.0);
    scenes::Disk{112.7, 36.1, 14.5}.PaintOn(canvas, 180.0);
    scenes::Disk{70.2, 90.4, 11.3}.PaintOn(canvas, 230.0);
    scenes::Rectangle{96.4, 70.2, 146.8, 108.5}.PaintOn(canvas, 160.0);
    const ZavId image = NewImage(canvas.ToImage());
    // The calibration is attached to the image before ZedgeCalculate, which is given only the
    // image. Its identifier stays in calibration_ because the base fixture frees module objects
    // and buffers but not calibrations.
    if (calibration != nullptr) {
      calibration_ = ZavCalibrationAllocAffine(kSystem, calibration);
      ZavCalibrationAssociate(calibration_, image);
    }
    const int64_t context = NewContext(Z_CONTOUR);
    const int64_t result = NewResult();
    // Expected decides from this feature whether an entity is closed, so it has to be enabled
    // before the calculation.
    ZedgeControlDouble(context, Z_CLOSURE, Z_ENABLE);
    ZedgeControlInt64(context, Z_CHAIN_APPROXIMATION, Z_LINE);
    ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
    return result;
  }

  static Points VerticesOf(int64_t result, int64_t i) {
    int64_t count = 0;
    ZedgeGetResult(result, i, Z_RESULT_NUMBER_OF_VERTICES + kInt64, &count, nullptr);
    std::vector<double> x(static_cast<size_t>(std::max<int64_t>(count, 0))), y(x.size());
    if (!x.empty()) ZedgeGetResult(result, i, Z_VERTEX_XY + kDouble, x.data(), y.data());
    Points v;
    for (size_t k = 0; k < x.size(); ++k) v.emplace_back(x[k], y[k]);
    return v;
  }

  // What a DXF of the content must hold: the edge polylines, then one entity per
  // approximation (its segments' ends, each point of a joint twice; a single segment a LINE).
  ExpectedFile Expected(int64_t result, int64_t content, const std::filesystem::path& path) {
    ExpectedFile file{path, {}, {}};
    // Each part is present unless the content is the constant for the other part alone, so
    // kBothContents yields both layers, edges first.
    const bool edges = content != kApproximationContent;
    const bool approximation = content != kEdgesContent;
    if (edges) file.layers.push_back("Z_CONTOUR");
    if (approximation) file.layers.push_back("Z_CHAIN_APPROXIMATION");
    const std::vector<Edge> read = ReadEdges(result, true);
    if (edges) {
      for (const Edge& edge : read) {
        ExpectedEntity entity{"LWPOLYLINE", "Z_CONTOUR", edge.closure > 0.0, {}};
        for (size_t k = 0; k < edge.x.size(); ++k) entity.points.emplace_back(edge.x[k], edge.y[k]);
        file.entities.push_back(entity);
      }
    }
    if (approximation) {
      for (size_t i = 0; i < read.size(); ++i) {
        const Points v = VerticesOf(result, static_cast<int64_t>(i));
        const bool closed = read[i].closure > 0.0;
        // A closed chain lists one vertex per segment, an open one a closing vertex more.
        const size_t segments = closed ? v.size() : (v.empty() ? 0 : v.size() - 1);
        ExpectedEntity entity{
            segments == 1 ? "LINE" : "LWPOLYLINE", "Z_CHAIN_APPROXIMATION", segments != 1 && closed, {}};
        // A closed chain of vertices a, b, c has three segments and gives a b b c c a, the modulo
        // leading the last one back to a. An open chain of the same three has two and gives a b b
        // c, and never reaches the wrap. An open chain of one vertex has no segment and adds no
        // entity.
        for (size_t s = 0; s < segments; ++s) {
          entity.points.push_back(v[s]);
          entity.points.push_back(v[(s + 1) % v.size()]);
        }
        if (segments != 0) file.entities.push_back(entity);
      }
    }
    return file;
  }

  // Writes the file through ZedgeSaveW and the same text through a memory stream of the
  // measured size, and expects both.
  void SaveBothWays(int64_t result, int64_t content, const std::string& name, std::vector<ExpectedFile>& files) {
    const auto path = dir_ / (name + ".dxf");
    ZedgeSaveW(path.wstring().c_str(), result, content);
    EXPECT_EQ(ReportedErrors(), "") << name;
    files.push_back(Expected(result, content, path));

    int64_t size = 0;
    int64_t id = result;
    // With no address the call only reports the size. The block below is allocated with exactly
    // that many bytes, so the save must not write more than was measured.
    ZedgeStreamW(nullptr, kSystem, 2, 15120, Z_DEFAULT, content, &id, &size);
    ASSERT_GT(size, 0) << name;
    EXPECT_EQ(size, static_cast<int64_t>(std::filesystem::file_size(path))) << name;
    std::vector<char> block(static_cast<size_t>(size));
    ZedgeStreamW(reinterpret_cast<wchar_t*>(block.data()), kSystem, 256, 15120, Z_DEFAULT, content, &id, nullptr);
    EXPECT_EQ(ReportedErrors(), "") << name;
    // The memory text gets a file of its own so that the same reader checks it against the same
    // expectation. Binary mode keeps its bytes unchanged.
    const auto memory_path = dir_ / (name + "_memory.dxf");
    std::ofstream(memory_path, std::ios::binary).write(block.data(), size);
    files.push_back(Expected(result, content, memory_path));
  }

  void ReadBack(const std::vector<ExpectedFile>& files) {
    const auto expected = dir_ / "expected.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(expected) << Json(files);
    const auto report = dir_ / "report.txt";
    const std::string command = std::string(kPython) + " " + ZEDGE_DXF_READBACK_SCRIPT + " " + expected.string() +
                                " > " + report.string() + " 2>&1";
    // Status 0 means that the script ended without complaint. Its output and error text were sent
    // to the report, which becomes the failure message.
    const int status = std::system(command.c_str());
    std::ifstream in(report);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << text;
  }

  std::filesystem::path dir_;
  ZavId calibration_ = 0;
};

TEST_P(DxfReadbackTest, EdgesAndApproximationsInPixelsReadBack) {
  const int64_t result = Calculate(nullptr);
  // One edge at least for each of the three disks and the rectangle.
  ASSERT_GE(ReadEdges(result, true).size(), 4u);
  std::vector<ExpectedFile> files;
  SaveBothWays(result, kEdgesContent, "edges", files);
  SaveBothWays(result, kApproximationContent, "approximation", files);
  SaveBothWays(result, kBothContents, "both", files);
  ReadBack(files);
}

TEST_P(DxfReadbackTest, CalibratedResultIsWrittenInWorldUnits) {
  // A scale of 0.25 with shifts of 10 and -5: the first disk's centre, pixel (40.3, 38.6), lies at
  // (20.075, 4.65).
  const double calibration[6] = {0.25, 0.0, 10.0, 0.0, 0.25, -5.0};
  const int64_t result = Calculate(calibration);
  const std::vector<Edge> edges = ReadEdges(result, true);
  ASSERT_GE(edges.size(), 4u);
  // World coordinates: the whole 160 x 120 scene lies within 10..50 x -5..25.
  for (const Edge& edge : edges) {
    for (size_t k = 0; k < edge.x.size(); ++k) {
      ASSERT_TRUE(edge.x[k] >= 10.0 && edge.x[k] <= 50.0 && edge.y[k] >= -5.0 && edge.y[k] <= 25.0)
          << edge.x[k] << ", " << edge.y[k];
    }
  }
  std::vector<ExpectedFile> files;
  SaveBothWays(result, kEdgesContent, "world_edges", files);
  SaveBothWays(result, kBothContents, "world_both", files);
  ReadBack(files);
  // TearDown does not know this object, so the test frees it once the files have been checked.
  ZavCalibrationFree(calibration_);
}

INSTANTIATE_TEST_SUITE_P(Paths, DxfReadbackTest, ::testing::Values(CallPath::kDirect, CallPath::kMarshalled), PathName);

}  // namespace
}  // namespace e2e
