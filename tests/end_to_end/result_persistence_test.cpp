// Results of real calculations saved and restored through the exports, in files and memory
// blocks, on every call path: the restored result answers as the saved one did.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "crest_line_scenes.h"
#include "end_to_end_support.h"
#include "stream_arguments.h"

namespace {

using namespace e2e;

constexpr double kUnset = -12345.0;

// What the exports answer about a result: general values, the included labels in their
// order, and per edge its counts, flags, edgels and per-edgel values.
std::vector<double> Answers(int64_t result) {
  std::vector<double> answers;
  const auto one = [&](int64_t index, int64_t type) {
    double value = kUnset;
    ZedgeGetResult(result, index, type + kDouble, &value, nullptr);
    answers.push_back(value);
  };
  for (int64_t type :
       {Z_RESULT_NUMBER_OF_EDGES, Z_RESULT_NUMBER_OF_EDGELS, Z_RESULT_EDGE_TYPE, Z_RESULT_POLARITY,
        Z_RESULT_THRESHOLD_LOW, Z_RESULT_THRESHOLD_HIGH, Z_RESULT_EXTRACTION_SCALE_X, Z_RESULT_EXTRACTION_SCALE_Y,
        Z_RESULT_MAGNITUDE_COMPUTED, Z_RESULT_EXTRACTED, Z_RESULT_NUMBER_OF_VERTICES})
    one(Z_DEFAULT, type);
  for (int64_t control :
       {Z_RESULT_SAVE_INTERMEDIATE, Z_RESULT_SAVE_APPROXIMATION, Z_SEARCH_DISTANCE, Z_NEIGHBOR_MODE}) {
    double value = kUnset;
    ZedgeInquire(result, control + kDouble, &value);
    answers.push_back(value);
  }
  double count = 0.0;
  ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + kDouble, &count, nullptr);
  const auto n = static_cast<size_t>(count);
  std::vector<double> labels(n, kUnset);
  if (n != 0) ZedgeGetResult(result, Z_INCLUDED_EDGES, Z_RESULT_LABEL_VALUE + kDouble, labels.data(), nullptr);
  answers.insert(answers.end(), labels.begin(), labels.end());
  for (size_t i = 0; i < n; ++i) {
    const auto index = static_cast<int64_t>(i);
    for (int64_t type : {Z_RESULT_NUMBER_OF_EDGELS, Z_RESULT_EXTRACTED, Z_RESULT_INCLUSION}) one(index, type);
    double edgels = 0.0;
    ZedgeGetResult(result, index, Z_RESULT_NUMBER_OF_EDGELS + kDouble, &edgels, nullptr);
    const auto m = static_cast<size_t>(edgels);
    for (int64_t type : {Z_EDGEL_X, Z_EDGEL_Y, Z_EDGEL_MAGNITUDE, Z_EDGEL_ANGLE}) {
      std::vector<double> values(m, kUnset);
      ZedgeGetResult(result, index, type + kDouble, values.data(), nullptr);
      answers.insert(answers.end(), values.begin(), values.end());
    }
  }
  return answers;
}

// Every feature of the included edges.
std::vector<double> Features(int64_t result) {
  double count = 0.0;
  ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + kDouble, &count, nullptr);
  std::vector<double> features;
  for (int64_t type : {Z_SIZE, Z_LENGTH, Z_FAST_LENGTH, Z_BOX_X_MIN, Z_BOX_Y_MAX, Z_CENTER_OF_GRAVITY_X,
                       Z_CENTER_OF_GRAVITY_Y, Z_POSITION_X, Z_POSITION_Y, Z_CLOSURE, Z_TORTUOSITY, Z_MOMENT_ELONGATION,
                       Z_FERET_MAX_DIAMETER, Z_CONVEX_PERIMETER, Z_STRENGTH, Z_AVERAGE_STRENGTH}) {
    std::vector<double> values(static_cast<size_t>(count), kUnset);
    if (!values.empty()) ZedgeGetResult(result, Z_INCLUDED_EDGES, type + kDouble, values.data(), nullptr);
    features.insert(features.end(), values.begin(), values.end());
  }
  return features;
}

class ResultPersistenceTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    path_ = (std::filesystem::temp_directory_path() / ("zedge_result_" + std::to_string(getpid()) + ".zef")).wstring();
  }
  void TearDown() override {
    std::filesystem::remove(path_);
    EndToEndTest::TearDown();
  }

  // By default a context asking for every feature, per-edgel values, the magnitude and
  // angle images and a sort by length; a result of it on the demo scene, with its save
  // controls on. With default_context the context keeps every default and the result
  // saves its edges only.
  void Calculate(bool default_context = false) {
    context_ = NewContext();
    result_ = NewResult();
    ZedgeControlDouble(result_, Z_RESULT_SAVE_INTERMEDIATE, Z_ENABLE);
    if (!default_context) {
      ZedgeControlDouble(context_, Z_ALL_FEATURES, Z_ENABLE);
      ZedgeControlDouble(context_, Z_SAVE_CHAIN_MAGNITUDE, Z_ENABLE);
      ZedgeControlDouble(context_, Z_SAVE_CHAIN_ANGLE, Z_ENABLE);
      ZedgeControlDouble(context_, Z_SAVE_MAGNITUDE, Z_ENABLE);
      ZedgeControlDouble(context_, Z_SAVE_ANGLE, Z_ENABLE);
      ZedgeControlDouble(context_, static_cast<int64_t>(Z_LENGTH + Z_SORT_KEY1 + Z_SORT_DESCENDING), Z_ENABLE);
      ZedgeControlDouble(result_, Z_RESULT_SAVE_APPROXIMATION, Z_ENABLE);
      ZedgeControlDouble(result_, Z_SEARCH_DISTANCE, 3.5);
    }
    const ZavId image = NewImage(scenes::DemoScene(96, 80));
    ZedgeCalculate(context_, static_cast<int64_t>(image), 0, 0, 0, result_, Z_DEFAULT);
    // Exclude the short edges (condition 6: a length below 20), so that the stream carries
    // an excluded edge.
    ZedgeSelect(result_, Z_EXCLUDE, Z_LENGTH, 6, 20.0, 0.0);
    answers_ = Answers(result_);
    features_ = Features(result_);
    ASSERT_GE(answers_[0], 2.0) << "the scene gives several edges";
    Clean();
  }

  // The report line of a failed call: the direct path names no operation.
  std::string Report(const std::string& operation, const std::string& detail) const {
    return (OnRecordPath() ? operation : std::string("(direct)")) + ": " + detail + "\n";
  }

  // No reports kept from what came before (reading what a result lacks reports).
  void Clean() const {
    zav_test::ResetPlatform();
    ChooseCallPath();
  }

  // The result measured and saved to a memory block of exactly the measured size (checked
  // against a guard zone behind it).
  std::vector<unsigned char> SaveToBlock() {
    int64_t id = result_;
    int64_t size = 0;
    ZedgeStreamW(nullptr, kSystem, kSize, kStreamMemory, Z_DEFAULT, kResultFlag, &id, &size);
    EXPECT_GT(size, 0);
    std::vector<unsigned char> block(static_cast<size_t>(std::max<int64_t>(size, 0)) + 64, 0xA5);
    int64_t written = 0;
    ZedgeStreamW(reinterpret_cast<wchar_t*>(block.data()), kSystem, kSave, kStreamMemory, Z_DEFAULT, kResultFlag, &id,
                 &written);
    EXPECT_EQ(written, size) << "the measure is the size of the write";
    for (size_t i = static_cast<size_t>(std::max<int64_t>(size, 0)); i < block.size(); ++i)
      EXPECT_EQ(block[i], 0xA5) << "written past the measured size at " << i;
    block.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    return block;
  }

  // A new result restored from the block (kept to be freed), or 0.
  int64_t RestoreFromBlock(std::vector<unsigned char>& block, int64_t* read = nullptr) {
    int64_t restored = 0;
    ZedgeStreamW(reinterpret_cast<wchar_t*>(block.data()), kSystem, kRestore, kStreamMemory, Z_DEFAULT, kResultFlag,
                 &restored, read);
    if (restored != 0) module_objects_.push_back(restored);
    return restored;
  }

  // The restored result answers as the saved one, and after a post-processing run of the
  // same context it has the same features too.
  void ExpectSameAsSaved(int64_t restored) {
    ASSERT_NE(restored, 0);
    EXPECT_EQ(Answers(restored), answers_);
    ZedgeCalculate(context_, 0, 0, 0, 0, restored, Z_DEFAULT);
    EXPECT_EQ(Features(restored), features_);
  }

  std::wstring path_;
  int64_t context_ = 0;
  int64_t result_ = 0;
  std::vector<double> answers_;
  std::vector<double> features_;
};

TEST_P(ResultPersistenceTest, FileSaveAndRestoreGiveTheSameResult) {
  Calculate();
  ZedgeSaveW(path_.c_str(), result_, kResultFlag);
  EXPECT_EQ(ReportedErrors(), "");
  EXPECT_EQ(Answers(result_), answers_) << "saving changes nothing";
  Clean();
  int64_t restored = 0;
  const int64_t returned = ZedgeRestoreW(path_.c_str(), kSystem, kResultFlag, &restored);
  if (restored != 0) module_objects_.push_back(restored);
  EXPECT_EQ(ReportedErrors(), "");
  EXPECT_EQ(returned, restored);
  EXPECT_EQ(ZavObjectInquire(restored, ZAV_INQ_OBJECT_TYPE, nullptr), kResultFlag);
  ExpectSameAsSaved(restored);
}

TEST_P(ResultPersistenceTest, MemoryAndFileStreamsGiveTheSameResult) {
  Calculate();
  int64_t id = result_;
  std::vector<unsigned char> block = SaveToBlock();
  const auto size = static_cast<int64_t>(block.size());
  EXPECT_EQ(Answers(result_), answers_);

  int64_t read = 0;
  const int64_t restored = RestoreFromBlock(block, &read);
  EXPECT_EQ(read, size);
  ExpectSameAsSaved(restored);

  int64_t written = 0;
  ZedgeStreamW(path_.data(), kSystem, kSave, kStreamFile, Z_DEFAULT, kResultFlag, &id, &written);
  EXPECT_EQ(written, size) << "the file holds the same stream";
  Clean();
  int64_t from_file = 0;
  ZedgeStreamW(path_.data(), kSystem, kRestore, kStreamFile, Z_DEFAULT, kResultFlag, &from_file, nullptr);
  if (from_file != 0) module_objects_.push_back(from_file);
  EXPECT_EQ(ReportedErrors(), "");
  ExpectSameAsSaved(from_file);
}

TEST_P(ResultPersistenceTest, ResultOfTheDefaultContextRoundTrips) {
  Calculate(true);
  std::vector<unsigned char> block = SaveToBlock();
  const int64_t restored = RestoreFromBlock(block);
  EXPECT_EQ(ReportedErrors(), "");
  ExpectSameAsSaved(restored);
}

TEST_P(ResultPersistenceTest, OlderStreamVersionsRestore) {
  Calculate();
  for (double version : {7.8, 8.0, 9.0}) {
    SCOPED_TRACE(version);
    int64_t id = result_;
    int64_t size = 0;
    ZedgeStreamW(nullptr, kSystem, kSize, kStreamMemory, version, kResultFlag, &id, &size);
    ASSERT_GT(size, 0);
    std::vector<unsigned char> block(static_cast<size_t>(size));
    ZedgeStreamW(reinterpret_cast<wchar_t*>(block.data()), kSystem, kSave, kStreamMemory, version, kResultFlag, &id,
                 nullptr);
    const int64_t restored = RestoreFromBlock(block);
    EXPECT_EQ(ReportedErrors(), "");
    ExpectSameAsSaved(restored);
    Clean();
  }
}

TEST_P(ResultPersistenceTest, LoadReplacesTheResultOnlyWithoutChecks) {
  Calculate();
  std::vector<unsigned char> block = SaveToBlock();
  const int64_t target = NewResult();
  // Kept for streaming, so that the object type is what the checks refuse.
  ZedgeControlDouble(target, Z_RESULT_SAVE_INTERMEDIATE, Z_ENABLE);
  int64_t target_id = target;
  Clean();
  ZedgeStreamW(reinterpret_cast<wchar_t*>(block.data()), kSystem, kLoad, kStreamMemory, Z_DEFAULT, kResultFlag,
               &target_id, nullptr);
  if (OnRecordPath()) {
    EXPECT_EQ(ReportedErrors(), "ZedgeStream: Invalid object type.\n");
    double edges = -1.0;
    ZedgeGetResult(target, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + kDouble, &edges, nullptr);
    EXPECT_EQ(edges, 0.0);
    return;
  }
  EXPECT_EQ(ReportedErrors(), "");
  EXPECT_EQ(target_id, target);
  ASSERT_EQ(zav_test::Notices().size(), 1u);
  ExpectSameAsSaved(target);
  // Loaded over a context (only possible without checks), the identifier names a result.
  const int64_t other = NewContext();
  int64_t other_id = other;
  ZedgeStreamW(reinterpret_cast<wchar_t*>(block.data()), kSystem, kLoad, kStreamMemory, Z_DEFAULT, kResultFlag,
               &other_id, nullptr);
  EXPECT_EQ(ZavObjectInquire(other, ZAV_INQ_OBJECT_TYPE, nullptr), kResultFlag);
  EXPECT_EQ(Answers(other), answers_);
}

TEST_P(ResultPersistenceTest, RefusedStreamsReport) {
  Calculate();
  const int64_t unsaved = NewResult();
  Clean();
  // Nothing is kept for streaming: refused by the checks, or nothing written without them.
  ZedgeSaveW(path_.c_str(), unsaved, kResultFlag);
  EXPECT_EQ(ReportedErrors(),
            Report("ZedgeSave", OnRecordPath() ? "Invalid result buffer for streaming." : "Invalid file."));
  EXPECT_FALSE(std::filesystem::exists(path_));
  Clean();
  // A context file is not a result.
  ZedgeSaveW(path_.c_str(), context_, Z_DEFAULT);
  int64_t restored = 77;
  EXPECT_EQ(ZedgeRestoreW(path_.c_str(), kSystem, kResultFlag, &restored), 0);
  EXPECT_EQ(restored, 0);
  EXPECT_EQ(ReportedErrors(), Report("ZedgeRestore", "Cannot restore the edge extractor context."));
  // A write that fails is a file error.
  if (std::filesystem::exists("/dev/full")) {
    Clean();
    ZedgeSaveW(L"/dev/full", result_, kResultFlag);
    EXPECT_EQ(ReportedErrors(), Report("ZedgeSave", "Invalid file."));
    ASSERT_EQ(zav_test::Errors().size(), 1u);
    EXPECT_EQ(zav_test::Errors()[0].code, 31004);
  }
  // A DXF save writes its text; one the file system refuses is a file error.
  Clean();
  ZedgeSaveW(path_.c_str(), result_, Z_DEFAULT);
  EXPECT_EQ(ReportedErrors(), "");
  EXPECT_TRUE(std::filesystem::exists(path_));
  if (std::filesystem::exists("/dev/full")) {
    Clean();
    ZedgeSaveW(L"/dev/full", result_, Z_DEFAULT);
    EXPECT_EQ(ReportedErrors(), Report("ZedgeSave", "Invalid file."));
    ASSERT_EQ(zav_test::Errors().size(), 1u);
    EXPECT_EQ(zav_test::Errors()[0].code, 31004);
  }
}

// A restored result saves the stream it came from, byte for byte: with approximated
// chains, per-edgel values, closed edges left included and closed and open edges
// excluded, of a contour and of a crest calculation.
TEST_P(ResultPersistenceTest, SavingARestoredResultGivesTheSameBytes) {
  struct Case {
    const char* name;
    int64_t kind;
    scenes::GreyImage image;
    bool all_features;
  };
  const scenes::GreyImage lines = PaintLines({Circle(9.0), Circle(20.0), StraightLine(30.0, 27.0)}, 2.5, 200.0, 60.0);
  const Case cases[] = {
      {"contour", Z_CONTOUR, scenes::DemoScene(96, 80), false},
      {"contour, every feature", Z_CONTOUR, scenes::DemoScene(96, 80), true},
      {"crest", Z_CREST, lines, false},
      {"crest, every feature", Z_CREST, lines, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t context = NewContext(c.kind);
    result_ = NewResult();
    ZedgeControlDouble(context, Z_SAVE_CHAIN_MAGNITUDE, Z_ENABLE);
    ZedgeControlDouble(context, Z_SAVE_CHAIN_ANGLE, Z_ENABLE);
    if (c.all_features) ZedgeControlDouble(context, Z_ALL_FEATURES, Z_ENABLE);
    ZedgeControlDouble(result_, Z_RESULT_SAVE_APPROXIMATION, Z_ENABLE);
    ZedgeCalculate(context, static_cast<int64_t>(NewImage(c.image)), 0, 0, 0, result_, Z_DEFAULT);
    // An open edge the caller puts, a bent line of 12 edgels.
    std::vector<double> xs;
    std::vector<double> ys;
    for (int i = 0; i < 12; ++i) {
      xs.push_back(3.0 + 0.5 * i);
      ys.push_back(2.0 + (i < 6 ? 0.25 * i : 1.5 + 0.75 * (i - 6)));
    }
    ZedgePut(result_, 12, nullptr, xs.data(), ys.data(), nullptr, nullptr, Z_DEFAULT);
    const std::vector<Edge> edges = ReadEdges(result_, true);
    // The first closed edge is excluded, the second stays; the first open one goes too.
    std::vector<int64_t> closed;
    std::vector<int64_t> open;
    for (const Edge& e : edges) (e.closure == 1.0 ? closed : open).push_back(e.label);
    ASSERT_GE(closed.size(), 2u);
    ASSERT_GE(open.size(), 1u);
    for (int64_t label : {closed[0], open[0]})
      ZedgeSelect(result_, Z_EXCLUDE, Z_LABEL_VALUE, 3, static_cast<double>(label), 0.0);
    double vertices = 0.0;
    ZedgeGetResult(result_, Z_DEFAULT, Z_RESULT_NUMBER_OF_VERTICES + kDouble, &vertices, nullptr);
    ASSERT_GT(vertices, 0.0) << "the chains are approximated";

    std::vector<unsigned char> first = SaveToBlock();
    const int64_t restored = RestoreFromBlock(first);
    ASSERT_NE(restored, 0);
    result_ = restored;
    const std::vector<unsigned char> second = SaveToBlock();
    EXPECT_EQ(second.size(), first.size());
    EXPECT_TRUE(second == first) << "the second save differs from the first";
    EXPECT_EQ(ReportedErrors(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(CallPaths, ResultPersistenceTest, kAllCallPaths, PathName);

}  // namespace
