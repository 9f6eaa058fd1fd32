// The offset bytes of the decided rows' kept pixels, divided in eight
// single-precision lanes, against a plain integer division: every divisor with
// the numerators next to each of its multiples that the terms of a kept pixel
// can reach, random kept pixels over the whole 16-bit range, and batches of
// every length (nothing past the count written).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "edgels/edgel_rows.h"
#include "edgels/edgel_rules.h"
#include "platform/testing/zav_test_control.h"

namespace {

using OffsetBytesForm = void (*)(const std::int32_t*, const std::int32_t*, std::int64_t, std::uint8_t*);

struct NamedForm {
  std::string name;
  OffsetBytesForm bytes;
};

// The forms this processor runs.
std::vector<NamedForm> Forms() {
  std::vector<NamedForm> forms;
  if (zav_test::ProcessorHasAvx2()) forms.push_back({"256-bit", KeptOffsetBytesAvx2});
  return forms;
}

// The byte by integer division: 65 for a zero divisor, else n / d + 1.
int ModelByte(std::int64_t n, std::int64_t d) { return d == 0 ? 65 : static_cast<int>(n / d + 1); }

// Runs a form over the terms and counts the bytes that differ from the model's,
// reporting the first few.
class TermChecker {
 public:
  explicit TermChecker(const NamedForm& form) : form_(form) {}

  void Add(std::int64_t n, std::int64_t d) {
    numerators_.push_back(static_cast<std::int32_t>(n));
    divisors_.push_back(static_cast<std::int32_t>(d));
    if (numerators_.size() == kChunk) Flush();
  }

  std::int64_t Checked() const { return checked_; }

  std::int64_t Mismatches() {
    Flush();
    return mismatches_;
  }

 private:
  static constexpr std::size_t kChunk = 4093;  // not a multiple of a block: every chunk ends in a tail

  void Flush() {
    const auto count = static_cast<std::int64_t>(numerators_.size());
    bytes_.assign(numerators_.size(), 0);
    form_.bytes(numerators_.data(), divisors_.data(), count, bytes_.data());
    for (std::size_t i = 0; i < numerators_.size(); ++i) {
      const int expected = ModelByte(numerators_[i], divisors_[i]);
      if (bytes_[i] == expected) continue;
      if (++mismatches_ <= 10)
        ADD_FAILURE() << form_.name << ": " << numerators_[i] << " / " << divisors_[i] << " gives " << int{bytes_[i]}
                      << " instead of " << expected;
    }
    checked_ += count;
    numerators_.clear();
    divisors_.clear();
  }

  const NamedForm& form_;
  std::vector<std::int32_t> numerators_, divisors_;
  std::vector<std::uint8_t> bytes_;
  std::int64_t checked_ = 0;
  std::int64_t mismatches_ = 0;
};

// Every divisor d = 2a - l - u of a kept pixel (0 <= l, u <= a <= 65535), with the
// numerators 128 (a - l) + (d >> 1) just below, at and just above every multiple
// of d that its pixels reach, and the smallest and largest of them: a - l runs
// over max(0, d - 65535) .. min(d, 65535). The quotients closest below an
// integer are where a rounded division could truncate to the integer above.
TEST(KeptOffsetBytes, EveryDivisorAtEveryMultipleGivesTheIntegerQuotient) {
  const std::vector<NamedForm> forms = Forms();
  if (forms.empty()) GTEST_SKIP() << "no AVX2 on this processor";
  for (const NamedForm& form : forms) {
    TermChecker checker(form);
    for (std::int64_t d = 1; d <= 131070; ++d) {
      const std::int64_t fewest = std::max<std::int64_t>(0, d - 65535);
      const std::int64_t most = std::min<std::int64_t>(d, 65535);
      const std::int64_t lowest = 128 * fewest + (d >> 1);
      const std::int64_t highest = 128 * most + (d >> 1);
      checker.Add(lowest, d);
      checker.Add(highest, d);
      for (std::int64_t k = lowest / d; k <= 129 && k * d - 1 <= highest; ++k)
        for (std::int64_t n = k * d - 1; n <= k * d + 1; ++n)
          if (n >= lowest && n <= highest) checker.Add(n, d);
    }
    EXPECT_EQ(checker.Mismatches(), 0) << form.name;
    EXPECT_GT(checker.Checked(), 30'000'000) << form.name;
  }
}

// Random kept pixels over the whole range, many of them with neighbours close
// to the centre (small divisors), their terms as the detection forms them, the
// flat pixel among them: the bytes of the integer rule on the pixel's values.
TEST(KeptOffsetBytes, RandomKeptPixelsGiveTheIntegerRulesByte) {
  const std::vector<NamedForm> forms = Forms();
  if (forms.empty()) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 random(20261228);
  struct Pixel {
    std::int64_t a, l, u;
  };
  std::vector<Pixel> pixels = {{0, 0, 0},         {65535, 65535, 65535}, {65535, 0, 0}, {65535, 0, 65535},
                               {65535, 65535, 0}, {46340, 0, 46339},     {10, 10, 0},   {10, 0, 10}};
  for (int i = 0; i < 400'000; ++i) {
    const std::int64_t a = random() % 65536;
    const std::int64_t near = i % 2 == 0 ? a : std::min<std::int64_t>(a, random() % 300);
    pixels.push_back({a, a - static_cast<std::int64_t>(random() % (near + 1)),
                      a - static_cast<std::int64_t>(random() % (near + 1))});
  }
  for (const NamedForm& form : forms) {
    std::vector<std::int32_t> n, d;
    for (const Pixel& p : pixels) {
      const edgel_rules::OffsetTerms t = edgel_rules::KeptOffsetTerms(
          static_cast<std::int32_t>(p.a), static_cast<std::int32_t>(p.l), static_cast<std::int32_t>(p.u));
      n.push_back(t.numerator);
      d.push_back(t.divisor);
    }
    std::vector<std::uint8_t> bytes(pixels.size());
    form.bytes(n.data(), d.data(), static_cast<std::int64_t>(pixels.size()), bytes.data());
    std::int64_t mismatches = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const Pixel& p = pixels[i];
      const std::int64_t divisor = 2 * p.a - p.l - p.u;
      const int expected = ModelByte(128 * (p.a - p.l) + divisor / 2, divisor);
      if (bytes[i] != expected && ++mismatches <= 10)
        ADD_FAILURE() << form.name << ": " << p.a << " " << p.l << " " << p.u << " gives " << int{bytes[i]}
                      << " instead of " << expected;
    }
    EXPECT_EQ(mismatches, 0) << form.name;
    // Worked values: flat, the fit's ends and its middle.
    EXPECT_EQ(bytes[0], 65);
    EXPECT_EQ(bytes[1], 65);
    EXPECT_EQ(bytes[2], 65);   // (128 * 65535 + 65535) / 131070 + 1
    EXPECT_EQ(bytes[3], 129);  // (128 * 65535 + 32767) / 65535 + 1
    EXPECT_EQ(bytes[4], 1);    // 32767 / 65535 + 1
    EXPECT_EQ(bytes[6], 1);    // (0 + 5) / 10 + 1
    EXPECT_EQ(bytes[7], 129);  // (1280 + 5) / 10 + 1
  }
}

// Batches of 0 .. 40 terms at every start in a block: the bytes of the batch
// and not one byte past it.
TEST(KeptOffsetBytes, BatchesOfEveryLengthWriteTheirBytesAndNothingPast) {
  const std::vector<NamedForm> forms = Forms();
  if (forms.empty()) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 random(7);
  std::vector<std::int32_t> n(64), d(64);
  for (std::size_t i = 0; i < n.size(); ++i) {
    d[i] = i % 5 == 0 ? 0 : static_cast<std::int32_t>(1 + random() % 131070);
    n[i] = d[i] == 0 ? 0 : static_cast<std::int32_t>((d[i] >> 1) + 128 * (random() % (std::min(d[i], 65535) + 1)));
  }
  for (const NamedForm& form : forms) {
    for (std::int64_t start = 0; start < 8; ++start) {
      for (std::int64_t count = 0; count <= 40; ++count) {
        std::vector<std::uint8_t> bytes(64, 0xEE);
        form.bytes(n.data() + start, d.data() + start, count, bytes.data() + start);
        for (std::int64_t i = 0; i < 64; ++i) {
          const bool inside = i >= start && i < start + count;
          const int expected = inside ? ModelByte(n[i], d[i]) : 0xEE;
          ASSERT_EQ(bytes[i], expected) << form.name << " start " << start << " count " << count << " at " << i;
        }
      }
    }
  }
}

}  // namespace
