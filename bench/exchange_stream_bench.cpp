// Exchange stream speed: writing and reading back a result-sized stream (200,000
// doubles in arrays plus a few hundred scalars) to a file and to memory, and the
// cost of one random-access read as the number of records grows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/exchange_stream_file.h"
#include "framework/exchange_stream_memory.h"

namespace {

constexpr int kScalars = 300;
constexpr std::size_t kArrayValues = 50000;  // four arrays: 200,000 doubles

struct ResultData {
  std::vector<std::vector<double>> arrays;
  std::vector<double> scalars;
};

// Builds the shared test data on the first call and returns the same object afterwards, so all
// four result benchmarks exchange identical values. Element k of array a is k * 0.25 + a: the last
// one of array 3 is 49999 * 0.25 + 3 = 12502.75.
const ResultData& Data() {
  static const ResultData data = [] {
    ResultData d;
    for (int a = 0; a < 4; ++a) {
      std::vector<double> values(kArrayValues);
      for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<double>(k) * 0.25 + a;
      d.arrays.push_back(std::move(values));
    }
    for (int k = 0; k < kScalars; ++k) d.scalars.push_back(k * 1.5);
    return d;
  }();
  return data;
}

// Works on a copy because Data() is const, while the exchange calls take a variable they can also
// fill, as ReadResult shows. The copy is made on every call, so the write benchmarks time it too.
void WriteResult(ExchangeStream& s) {
  ResultData data = Data();
  // Arrays take tags from 0xFFFF1000 and scalars from 0xFFFF0000. The last scalar tag is
  // 0xFFFF012B, so the two ranges do not meet. ReadResult must ask for the same tags.
  for (std::size_t a = 0; a < data.arrays.size(); ++a)
    ExchangeDoubleArray(s, data.arrays[a], 0xFFFF1000u + static_cast<std::uint32_t>(a));
  for (int k = 0; k < kScalars; ++k)
    ExchangeDouble(s, data.scalars[static_cast<std::size_t>(k)], 0xFFFF0000u + static_cast<std::uint32_t>(k));
}

// Counts the reads that report success, 304 (4 arrays and 300 scalars) when all do. Returning the
// count gives the caller a result to pass to DoNotOptimize.
std::int64_t ReadResult(ExchangeStream& s) {
  std::int64_t found = 0;
  std::vector<double> values;
  for (std::uint32_t a = 0; a < 4; ++a) found += ExchangeDoubleArray(s, values, 0xFFFF1000u + a) ? 1 : 0;
  double v = 0.0;
  // Scalars in reverse order: every read is a lookup, never a scan.
  for (int k = kScalars - 1; k >= 0; --k)
    found += ExchangeDouble(s, v, 0xFFFF0000u + static_cast<std::uint32_t>(k)) ? 1 : 0;
  return found;
}

// Payload plus 20 bytes per array and 12 per scalar: 4 * 400,020 + 300 * 20 = 1,606,080 bytes per
// pass. It only feeds the throughput figure; buffers are sized by ResultBlock.
constexpr std::int64_t kResultBytes = 4 * (kArrayValues * 8 + 20) + kScalars * 20;

std::filesystem::path BenchFile(const char* name) { return std::filesystem::temp_directory_path() / name; }

void BM_ResultToFile(benchmark::State& state) {
  const auto path = BenchFile("exchange_stream_bench_write.zef");
  for (auto _ : state) {
    // Constructed inside the loop, so each iteration also times the stream's setup and
    // destruction.
    FileExchangeStream s(path, kStreamWrite, "ZAV EDGE STREAM", nullptr, kStreamDefaultVersion);
    WriteResult(s);
  }
  state.SetBytesProcessed(state.iterations() * kResultBytes);
  std::filesystem::remove(path);
}
BENCHMARK(BM_ResultToFile)->Unit(benchmark::kMillisecond);

void BM_ResultFromFile(benchmark::State& state) {
  const auto path = BenchFile("exchange_stream_bench_read.zef");
  {
    // The inner scope destroys the writer before the first reader opens the same path.
    FileExchangeStream s(path, kStreamWrite, "ZAV EDGE STREAM", nullptr, kStreamDefaultVersion);
    WriteResult(s);
  }
  for (auto _ : state) {
    FileExchangeStream s(path, kStreamRead, "ZAV EDGE STREAM", nullptr, kStreamDefaultVersion);
    benchmark::DoNotOptimize(ReadResult(s));
  }
  state.SetBytesProcessed(state.iterations() * kResultBytes);
  std::filesystem::remove(path);
}
BENCHMARK(BM_ResultFromFile)->Unit(benchmark::kMillisecond);

// Sizes the memory block by running WriteResult against a counting stream that has no buffer. The
// size must be asked for after that pass, and the later write must exchange the same records to
// fit the block.
std::vector<std::uint8_t> ResultBlock() {
  MemoryExchangeStream counter(nullptr, kStreamCount, "ZAV EDGE STREAM", nullptr, kStreamDefaultVersion);
  WriteResult(counter);
  return std::vector<std::uint8_t>(static_cast<std::size_t>(GetStreamByteSize(counter)));
}

void BM_ResultToMemory(benchmark::State& state) {
  std::vector<std::uint8_t> block = ResultBlock();
  for (auto _ : state) {
    MemoryExchangeStream s(block.data(), kStreamWrite, "ZAV EDGE STREAM", nullptr, kStreamDefaultVersion);
    WriteResult(s);
  }
  state.SetBytesProcessed(state.iterations() * kResultBytes);
}
BENCHMARK(BM_ResultToMemory)->Unit(benchmark::kMillisecond);

void BM_ResultFromMemory(benchmark::State& state) {
  std::vector<std::uint8_t> block = ResultBlock();
  {
    MemoryExchangeStream s(block.data(), kStreamWrite, "ZAV EDGE STREAM", nullptr, kStreamDefaultVersion);
    WriteResult(s);
  }
  for (auto _ : state) {
    MemoryExchangeStream s(block.data(), kStreamRead, "ZAV EDGE STREAM", nullptr, kStreamDefaultVersion);
    benchmark::DoNotOptimize(ReadResult(s));
  }
  state.SetBytesProcessed(state.iterations() * kResultBytes);
}
BENCHMARK(BM_ResultFromMemory)->Unit(benchmark::kMillisecond);

// One double read from a stream of n records, in memory and in a file: the time per
// item should stay flat as n grows.
template <bool kFile>
void BM_ReadOneOfManyRecords(benchmark::State& state) {
  const auto records = static_cast<std::uint32_t>(state.range(0));
  // Gives the n records the tags 1 to n, the range the read loop below stays in. The counting and
  // writing passes share it, so the block's size matches what is written.
  const auto write = [&](ExchangeStream& s) {
    for (std::uint32_t k = 0; k < records; ++k) {
      double v = k;
      ExchangeDouble(s, v, k + 1);
    }
  };
  std::vector<std::uint8_t> block;
  const auto path = BenchFile("exchange_stream_bench_many.zef");
  std::unique_ptr<ExchangeStream> reader;
  if (kFile) {
    {
      FileExchangeStream s(path, kStreamWrite, nullptr, nullptr, kStreamDefaultVersion);
      write(s);
    }
    reader = ConstructFileExchangeStream(path, kStreamRead, nullptr, nullptr, kStreamDefaultVersion);
  } else {
    MemoryExchangeStream counter(nullptr, kStreamCount, nullptr, nullptr, kStreamDefaultVersion);
    write(counter);
    block.resize(static_cast<std::size_t>(GetStreamByteSize(counter)));
    {
      MemoryExchangeStream s(block.data(), kStreamWrite, nullptr, nullptr, kStreamDefaultVersion);
      write(s);
    }
    // The reader is given the block's address, so the block must not be resized from here until
    // the reader is gone.
    reader = ConstructMemoryExchangeStream(block.data(), kStreamRead, nullptr, nullptr, kStreamDefaultVersion);
  }
  std::uint32_t tag = 1;
  double v = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ExchangeDouble(*reader, v, tag));
    // Hops between records instead of reading them in order. The remainder plus 1 keeps the tag
    // within 1 to n: with 100 records, tag 57 leads to 399 % 100 + 1 = 100, and 100 leads to 1. At
    // 1,000,000 records the product stays below 2^32.
    tag = tag * 7 % records + 1;
  }
  state.SetItemsProcessed(state.iterations());
  // Destroys the reader before its file is removed.
  reader.reset();
  if (kFile) std::filesystem::remove(path);
}
BENCHMARK(BM_ReadOneOfManyRecords<false>)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_ReadOneOfManyRecords<true>)->Arg(100)->Arg(10000)->Arg(1000000);

}  // namespace

BENCHMARK_MAIN();
