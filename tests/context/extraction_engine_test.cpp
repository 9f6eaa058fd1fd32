// Extraction engine base: defaults, source and mask, intermediate images, and the
// settings handed to a filter object.
#include "context/extraction_engine.h"

#include <gtest/gtest.h>

#include "context/edge_context.h"
#include "platform/core/zav_core.h"
#include "gradient/contour_derivative_operator.h"
#include "result/edge_set.h"
#include "platform/testing/zav_test_control.h"
#include "tests/context/context_test_support.h"

namespace {

// Returns the buffer id in the unsigned form that the engine stores. The buffer belongs to the
// calling test, which has to free it.
uint64_t Alloc(int64_t w, int64_t h, int64_t type, int64_t bands = 1) {
  return static_cast<uint64_t>(ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, bands, w, h, type, 20, nullptr));
}

class EngineTest : public PlatformFixture<::testing::Test> {};

TEST_F(EngineTest, ConstructorAndResetValues) {
  // An engine built on its own shows the bare constructor values. One built by an EdgeContext has
  // working defaults on top, so the border mode is 0x10000000 here but 0x1000061 in the loop
  // below.
  ContourExtractionEngine bare;
  EXPECT_EQ(kDefaultSystem, bare.system);
  EXPECT_EQ(0x10000000, bare.border_mode);
  EXPECT_EQ(2, bare.image_stage);
  EXPECT_EQ(-1.0, bare.gap_continuity_weight);
  EXPECT_EQ(360.0, bare.gap_angle);
  EXPECT_EQ(1, bare.magnitude_type);
  EXPECT_EQ(1.0, bare.value_scale);
  EXPECT_NE(nullptr, bare.edge_set);
  EXPECT_FALSE(bare.edge_set_borrowed);
  CrestExtractionEngine bare_crest;
  EXPECT_EQ(0, bare_crest.magnitude_type);
  EXPECT_EQ(1, bare_crest.crest_polarity_code);

  for (int64_t kind : {kContourKind, kCrestKind}) {
    EdgeContext c(0x1234, kind);
    ExtractionEngine& e = *c.engine;
    EXPECT_EQ(0x1234u, e.system);
    EXPECT_TRUE(e.release_images_after_run);
    // The engine only points at the pool, which is a member of the context, so it must not be used
    // once the context is gone.
    EXPECT_EQ(&c.pool, e.pool);
    EXPECT_EQ(0, e.chain_all_neighbours);
    EXPECT_EQ(2, e.subpixel_accuracy_code);
    EXPECT_EQ(3, e.angle_accuracy_code);
    EXPECT_EQ(1, e.threshold_mode_code);
    EXPECT_EQ(0, e.threshold_type_code);
    EXPECT_EQ(50.0, e.smoothness);
    EXPECT_EQ(0, e.kernel_size_limit);
    EXPECT_EQ(1, e.filter_mode);
    EXPECT_EQ(8, e.data_bit_depth);
    EXPECT_EQ(0x1000061, e.border_mode);
    EXPECT_EQ(0.0, e.border_value);
    EXPECT_EQ(0, e.filter_index);
    EXPECT_EQ(kind == kContourKind ? 1 : 0, e.magnitude_type);
    EXPECT_EQ(kind == kCrestKind, e.IsCrest());
  }
}

TEST_F(EngineTest, FilterIndexTableAndChainingMethod) {
  // With 0 as the second argument the Shen and Deriche filters are swapped for their kernel
  // variants; with 1 Shen stays as it is. Sobel has no such variant and comes back unchanged.
  EXPECT_EQ(kFilterShenKernel, EffectiveFilterIndex(kFilterShen, 0));
  EXPECT_EQ(kFilterDericheKernel, EffectiveFilterIndex(kFilterDeriche, 0));
  EXPECT_EQ(kFilterShen, EffectiveFilterIndex(kFilterShen, 1));
  EXPECT_EQ(kFilterSobel, EffectiveFilterIndex(kFilterSobel, 0));
  ContourExtractionEngine e;
  // Methods 1 to 7 are valid. Anything else reads as 0, including the neighbours 0 and 8 of the
  // range.
  for (int32_t m : {-1, 0, 8, 9}) {
    e.chaining_method = m;
    EXPECT_EQ(0, e.GetChainingMethod()) << m;
  }
  for (int32_t m = 1; m <= 7; ++m) {
    e.chaining_method = m;
    EXPECT_EQ(m, e.GetChainingMethod());
  }
}

TEST_F(EngineTest, SourceSetsTheDataModeAndTheChangedFlags) {
  ContourExtractionEngine e;
  const uint64_t flt = Alloc(40, 30, 0x48000020);
  const uint64_t u8 = Alloc(40, 30, 8);
  const uint64_t taller = Alloc(40, 31, 8);
  const uint64_t colour = Alloc(40, 31, 8, 3);
  EXPECT_FALSE(e.SetEngineSource(0, 1, false, true));
  // The request is 1, yet the data mode becomes 2. The 8-bit buffer keeps mode 1 for the same
  // request further down, so the buffer's type has a say in the mode.
  EXPECT_TRUE(e.SetEngineSource(flt, 1, false, true));
  EXPECT_EQ(2, e.requested_data_mode);
  EXPECT_TRUE(e.data_mode_changed);
  EXPECT_TRUE(e.source_changed);
  EXPECT_EQ(flt, e.source_buffer);
  EXPECT_TRUE(e.HasSettingsChanged());
  e.ClearChangedFlags();
  EXPECT_FALSE(e.source_changed);
  // Same size as the held source: only the data mode changed.
  EXPECT_TRUE(e.SetEngineSource(u8, 0, false, false));
  EXPECT_EQ(1, e.requested_data_mode);
  EXPECT_TRUE(e.data_mode_changed);
  // The last argument is the hold flag. Without it the call still sets the data mode but keeps no
  // buffer.
  EXPECT_EQ(0u, e.source_buffer);
  EXPECT_FALSE(e.source_changed);
  // Nothing is held after a call without the hold flag, so the next source counts as new.
  EXPECT_TRUE(e.SetEngineSource(u8, 1, false, true));
  // No clearing precedes this call, yet the flag has dropped from true to false. The call sets it
  // afresh instead of only raising it.
  EXPECT_FALSE(e.data_mode_changed);
  EXPECT_TRUE(e.source_changed);
  e.ClearChangedFlags();
  EXPECT_TRUE(e.SetEngineSource(u8, 1, false, true));
  EXPECT_FALSE(e.source_changed);
  EXPECT_FALSE(e.HasSettingsChanged());
  EXPECT_TRUE(e.SetEngineSource(taller, 1, false, true));
  EXPECT_TRUE(e.source_changed);
  e.ClearChangedFlags();
  // Buffer and size equal those of the previous call. The third argument alone differs, and that
  // is enough to count as a changed source.
  EXPECT_TRUE(e.SetEngineSource(taller, 1, true, true));
  EXPECT_TRUE(e.source_changed);
  e.ClearChangedFlags();
  // Width and height match the previous source, so the change lies in the band count and the
  // requested mode.
  EXPECT_TRUE(e.SetEngineSource(colour, 2, true, true));
  EXPECT_TRUE(e.source_changed);
  EXPECT_EQ(3, e.band_count);
  EXPECT_FALSE(e.single_band);
  EXPECT_EQ(2, e.requested_data_mode);
  EXPECT_EQ(40, e.width);
  EXPECT_EQ(31, e.height);
  // Holding a source does not make the engine its owner, so the test frees all four buffers.
  for (uint64_t b : {flt, u8, taller, colour}) ZavBufferFree(static_cast<ZavId>(b));
}

TEST_F(EngineTest, PaddedImagesAreChildViewsOfAWiderParent) {
  EdgeContext c(kDefaultSystem, kContourKind);
  auto& e = static_cast<ContourExtractionEngine&>(*c.engine);
  e.width = 100;
  e.height = 20;
  e.padding = true;
  // The return value is the id of the parent. Width 100 is rounded up to 112, the next multiple of
  // 16, and the slot gets a child view of the true 100 by 20 size.
  const uint64_t parent = e.AllocateEngineImage(e.images[kContourX], 0x8000010, 1);
  ASSERT_NE(0u, parent);
  EXPECT_EQ(112, InquireBuffer(parent, ZAV_BUFFER_SIZE_X));
  EXPECT_EQ(100, InquireBuffer(e.images[kContourX].image, ZAV_BUFFER_SIZE_X));
  EXPECT_EQ(20, InquireBuffer(e.images[kContourX].image, ZAV_BUFFER_SIZE_Y));
  EXPECT_EQ(parent, e.images[kContourX].parent);
  // A held slot is not allocated again.
  EXPECT_EQ(0u, e.AllocateEngineImage(e.images[kContourX], 0x8000010, 1));
  // 112 is already a multiple of 16, so no parent is needed. The returned 0 then means "no
  // parent", not failure; only the image in the slot tells whether the allocation worked.
  e.width = 112;
  EXPECT_EQ(0u, e.AllocateEngineImage(e.images[kContourY], 0x8000010, 1));
  EXPECT_EQ(112, InquireBuffer(e.images[kContourY].image, ZAV_BUFFER_SIZE_X));
  EXPECT_EQ(0u, e.images[kContourY].parent);
  // One-band images come from the context's pool.
  EXPECT_TRUE(c.pool.Lists(e.images[kContourY].image));
  e.ReleaseContourImages(false);
  EXPECT_EQ(0u, e.images[kContourX].image);
  EXPECT_EQ(0u, e.images[kContourY].image);
  EXPECT_TRUE(c.pool.images.empty());
}

TEST_F(EngineTest, WithoutThePoolAnswerImagesAreAllocatedDirectly) {
  // Answering 0 to this inquiry switches pooling off, so the images exist while the pool list
  // stays empty.
  zav_test::SetSystemAnswer(2000, 0);
  EdgeContext c(kDefaultSystem, kContourKind);
  auto& e = static_cast<ContourExtractionEngine&>(*c.engine);
  e.width = 30;
  e.height = 10;
  e.AllocateEngineImage(e.images[kContourMagnitude], 16, 1);
  EXPECT_NE(0u, e.images[kContourMagnitude].image);
  EXPECT_TRUE(c.pool.images.empty());
  e.width = 40;
  e.AllocateEngineImage(e.images[kContourX], 0x8000010, 3);
  EXPECT_EQ(3, InquireBuffer(e.images[kContourX].image, ZAV_BUFFER_BANDS));
}

TEST_F(EngineTest, SuppliedKeptAndForeignImagesOnRelease) {
  // Allocated outside the inner block so that it can still be queried after the context has been
  // destroyed.
  const uint64_t caller = Alloc(50, 10, 16);
  {
    EdgeContext c(kDefaultSystem, kCrestKind);
    auto& e = static_cast<CrestExtractionEngine&>(*c.engine);
    e.width = 50;
    e.height = 10;
    e.images[kCrestStrength].image = caller;
    // Marks the image as the caller's. Allocation must then leave the slot alone, and no form of
    // release may free the image or clear the slot.
    e.images[kCrestStrength].supplied = 1;
    e.AllocateEngineImage(e.images[kCrestStrength], 0x8000010, 1);
    EXPECT_EQ(caller, e.images[kCrestStrength].image);
    e.AllocateEngineImage(e.images[kCrestXX], 0x8000010, 1);
    e.AllocateEngineImage(e.images[kCrestAngle], 8, 1);
    // The keep mark protects an image from an ordinary release only. The forced release further
    // down frees it all the same.
    e.images[kCrestXX].keep = true;
    e.ReleaseCrestImages(false);
    EXPECT_NE(0u, e.images[kCrestXX].image);     // kept
    EXPECT_EQ(0u, e.images[kCrestAngle].image);  // released
    EXPECT_EQ(caller, e.images[kCrestStrength].image);
    e.ReleaseCrestImages(true);
    EXPECT_EQ(0u, e.images[kCrestXX].image);
    EXPECT_EQ(caller, e.images[kCrestStrength].image);  // never freed, also not when forced
    // An image the engine does not own is forgotten, not freed.
    const uint64_t foreign = Alloc(50, 10, 8);
    e.images[kCrestAngle].image = foreign;
    e.images[kCrestAngle].owned = false;
    e.ReleaseCrestImages(true);
    EXPECT_EQ(0u, e.images[kCrestAngle].image);
    // A size inquiry that still answers 50 shows that the buffer is alive although the slot has
    // forgotten it.
    EXPECT_EQ(50, InquireBuffer(foreign, ZAV_BUFFER_SIZE_X));
    ZavBufferFree(static_cast<ZavId>(foreign));
    e.AllocateEngineImage(e.images[kCrestYY], 0x8000010, 1);
    e.images[kCrestYY].keep = true;
  }  // destroying the context frees the kept image too
  EXPECT_EQ(50, InquireBuffer(caller, ZAV_BUFFER_SIZE_X));
  ZavBufferFree(static_cast<ZavId>(caller));
}

TEST_F(EngineTest, FailedImageAllocationLeavesTheSlotEmpty) {
  EdgeContext c(kDefaultSystem, kContourKind);
  auto& e = static_cast<ContourExtractionEngine&>(*c.engine);
  e.width = 100;
  e.height = 4;
  e.padding = true;
  zav_test::FailBufferAllocations(0, 1);
  EXPECT_EQ(0u, e.AllocateEngineImage(e.images[kContourAngle], 8, 1));
  // The slot must read 0 after a failure. A nonzero image counts as held, and a later call would
  // then skip the allocation.
  EXPECT_EQ(0u, e.images[kContourAngle].image);
}

TEST_F(EngineTest, FilterConfigurationFromTheEngineSettings) {
  // This engine is given no filter object, so the checks read the returned configuration. The next
  // test checks the values that arrive in a filter.
  ContourExtractionEngine e;
  e.system = 0x55;
  e.smoothness = 62.5;
  e.release_images_after_run = false;
  struct Case {
    int64_t depth;
    int32_t data_class;
  };
  // Depth 8 gives class 0, and 16 and 32 give class 2. Any other depth gives -1, which tells the
  // filter to keep the class it has.
  for (const Case& c : {Case{8, 0}, Case{16, 2}, Case{32, 2}, Case{12, -1}}) {
    e.data_bit_depth = c.depth;
    EXPECT_EQ(c.data_class, e.ConfigureContourFilter().data_class) << c.depth;
  }
  struct Limit {
    int64_t engine;
    int64_t filter;
  };
  // A limit of 0 passes through. Other limits become odd by rounding down and are at least 3: 8
  // gives 7, 4 gives 3, and 2 would give 1 but is raised to 3.
  for (const Limit& l : {Limit{0, 0}, Limit{8, 7}, Limit{2, 3}, Limit{1, 3}, Limit{7, 7}, Limit{4, 3}}) {
    e.kernel_size_limit = l.engine;
    EXPECT_EQ(l.filter, e.ConfigureContourFilter().kernel_size_limit) << l.engine;
  }
  // Mode 8192 is the one translated here, to -9999; the other mode tested is handed on unchanged.
  e.border_mode = 8192;
  EXPECT_EQ(-9999, e.ConfigureContourFilter().border_mode);
  e.border_mode = 0x1000060;
  EXPECT_EQ(0x1000060, e.ConfigureContourFilter().border_mode);
  e.border_value = 10.0;
  e.value_offset = 128.0;
  e.value_scale = 1.0;
  // The border value is converted like the image data, offset first and scale second: (10 + 128) *
  // 1 = 138, and below (10 - 2) * 0.25 = 2. Scaling first would give 0.5 in the second case.
  EXPECT_EQ(138.0, e.ConfigureContourFilter().border_value);
  e.value_offset = -2.0;
  e.value_scale = 0.25;
  EXPECT_EQ(2.0, e.ConfigureContourFilter().border_value);
  const FilterConfiguration f = e.ConfigureContourFilter();
  EXPECT_EQ(0x55u, f.system);
  EXPECT_EQ(62.5, f.smoothness_x);
  // -1 means "same as x": the next test finds 35 in both directions of the filter.
  EXPECT_EQ(-1.0, f.smoothness_y);
  EXPECT_EQ(1.0, f.scale);
  EXPECT_FALSE(f.release_temporaries);
  EXPECT_TRUE(f.square_norm);
  EXPECT_FALSE(f.keep_outputs);
  e.magnitude_type = 0;
  EXPECT_FALSE(e.ConfigureContourFilter().square_norm);
  e.edgel_angle_wanted = true;
  EXPECT_TRUE(e.ConfigureContourFilter().keep_outputs);
  // Reset so that the supplied magnitude image on its own has to bring about keep_outputs.
  e.edgel_angle_wanted = false;
  e.images[kContourMagnitude].supplied = 1;
  EXPECT_TRUE(e.ConfigureContourFilter().keep_outputs);

  CrestExtractionEngine crest;
  crest.images[kCrestAuxiliary].supplied = 1;
  // For a crest engine neither a wanted angle nor a supplied auxiliary image keeps the outputs. A
  // supplied second derivative such as XY does.
  crest.edgel_angle_wanted = true;
  EXPECT_FALSE(crest.ConfigureCrestFilter().keep_outputs);
  crest.images[kCrestXY].supplied = 1;
  EXPECT_TRUE(crest.ConfigureCrestFilter().keep_outputs);
}

TEST_F(EngineTest, ConfigurationIsWrittenIntoTheFilterObject) {
  ContourExtractionEngine e;
  // Starts at smoothness 50, so finding 35 afterwards proves that the engine's setting was
  // written.
  e.filter = new ContourDerivativeOperator(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  e.system = 0x7F000003;
  e.smoothness = 35.0;
  e.data_bit_depth = 16;
  e.border_mode = 8192;
  e.kernel_size_limit = 10;
  e.border_value = 4.0;
  e.value_offset = 1.0;
  e.value_scale = 0.5;
  e.magnitude_type = 0;
  e.release_images_after_run = false;
  e.edgel_angle_wanted = true;
  e.ConfigureContourFilter();
  const DerivativeOperator& f = *e.filter;
  EXPECT_EQ(35.0, f.smoothnessX);
  EXPECT_EQ(35.0, f.smoothnessY);
  EXPECT_EQ(1.0, f.scale);
  EXPECT_EQ(2u, f.dataMode);
  EXPECT_EQ(-9999, f.borderMode);
  // The limit of 10 is rounded down to the odd 9, and the border value below is (4 + 1) * 0.5 =
  // 2.5.
  EXPECT_EQ(9u, f.maxKernelSize);
  EXPECT_EQ(2.5, f.borderValue);
  EXPECT_EQ(0u, f.magnitudeType);
  EXPECT_EQ(0, f.releaseTemporaries);
  // This field receives keep_outputs, which is true here because the edgel angle is wanted.
  EXPECT_EQ(1, f.clearOutputBorders);
  // Without an 8/16/32 depth the data class stays; the inquiries' form leaves keep-outputs.
  e.data_bit_depth = 12;
  e.edgel_angle_wanted = false;
  e.filter->clearOutputBorders = 1;
  // Writes the shared settings only. With the angle no longer wanted, the full call further down
  // turns the flag to 0, whereas this one leaves the 1 in place.
  ConfigureFilterFromEngine(e, *e.filter);
  EXPECT_EQ(2u, f.dataMode);
  EXPECT_EQ(1, f.clearOutputBorders);
  e.ConfigureContourFilter();
  EXPECT_EQ(0, f.clearOutputBorders);
}

TEST_F(EngineTest, HandingOverAnEdgeSetDestroysTheOwnOne) {
  ContourExtractionEngine e;
  // Declared after the engine and therefore destroyed before it. The engine's destructor must not
  // touch a borrowed set, since by then it no longer exists.
  EdgeSet borrowed;
  e.SetEngineEdgeSet(&borrowed);
  EXPECT_EQ(&borrowed, e.edge_set);
  EXPECT_TRUE(e.edge_set_borrowed);
  e.SetEngineEdgeSet(&borrowed);  // borrowed sets are never destroyed by the engine
  EXPECT_EQ(&borrowed, e.edge_set);
}

}  // namespace
