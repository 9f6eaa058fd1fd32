// The shared module exports exactly its flat interface: every exported function, the
// unpack twins, the table inquiry and the revision marker, and nothing else.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Compares the module's dynamic symbol table with a fixed name list in both directions, so a stray
// export fails as surely as a lost one. The loader answers whether each name resolves, while a
// small ELF reader lists what the file itself defines or, with its flag flipped, what it imports.
// The tests share only this list and the ZEDGE_MODULE_PATH macro. Adding or dropping an export
// means editing the list in the same change.
const std::set<std::string> kInterface = {"ZedgeAlloc",
                                          "ZedgeAllocResult",
                                          "ZedgeFree",
                                          "ZedgeControlDouble",
                                          "ZedgeControlInt64",
                                          "ZedgeInquire",
                                          "ZedgeCalculate",
                                          "ZedgeGetResult",
                                          "ZedgeGetNeighbors",
                                          "ZedgeSelect",
                                          "ZedgeMask",
                                          "ZedgePut",
                                          "ZedgeDraw",
                                          "ZedgeSaveA",
                                          "ZedgeSaveW",
                                          "ZedgeRestoreA",
                                          "ZedgeRestoreW",
                                          "ZedgeStreamA",
                                          "ZedgeStreamW",
                                          "ZedgeAllocUnpack",
                                          "ZedgeAllocResultUnpack",
                                          "ZedgeInquireUnpack",
                                          "ZedgeControlUnpack",
                                          "ZedgeCalculateUnpack",
                                          "ZedgeDrawUnpack",
                                          "ZedgeGetResultUnpack",
                                          "ZedgeFreeUnpack",
                                          "ZedgeSaveUnpack",
                                          "ZedgeRestoreUnpack",
                                          "ZedgeMaskUnpack",
                                          "ZedgeSelectUnpack",
                                          "ZedgeGetNeighborsUnpack",
                                          "ZedgePutUnpack",
                                          "ZedgeStreamUnpack",
                                          "ZedgeUnpackInquire",
                                          "ModuleRevision_10500923_"};

// The names of the symbols the module defines (or, with imported set, the ones it imports)
// in its dynamic symbol table, read from the ELF file itself.
std::set<std::string> DynamicSymbols(const char* path, bool imported) {
  // A file that cannot be opened yields no bytes and so an empty set; callers assert that the set
  // is not empty before they draw conclusions from it.
  std::ifstream file(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  if (bytes.size() < sizeof(Elf64_Ehdr)) return names;
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  for (size_t i = 0; i < sections.size(); ++i)
    std::memcpy(&sections[i], bytes.data() + header.e_shoff + i * sizeof(Elf64_Shdr), sizeof(Elf64_Shdr));
  for (const Elf64_Shdr& section : sections) {
    // The dynamic table is the one the loader works from; the full symbol table may also list
    // hidden and local names, which are not exports.
    if (section.sh_type != SHT_DYNSYM) continue;
    // For a symbol table, sh_link is the index of its string table, and st_name is a byte offset
    // into that.
    const Elf64_Shdr& strings = sections[section.sh_link];
    for (size_t offset = 0; offset + sizeof(Elf64_Sym) <= section.sh_size; offset += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, bytes.data() + section.sh_offset + offset, sizeof symbol);
      // Unnamed entries include the reserved first one. An undefined symbol is an import, so with
      // imported false it compares true != false and is skipped; with imported true the defined
      // ones are skipped instead.
      if (symbol.st_name == 0 || (symbol.st_shndx == SHN_UNDEF) != imported) continue;
      // Weak symbols count too, since other modules can bind to a weak definition just as to a
      // global one.
      const int binding = ELF64_ST_BIND(symbol.st_info);
      if (binding != STB_GLOBAL && binding != STB_WEAK) continue;
      names.insert(std::string(bytes.data() + strings.sh_offset + symbol.st_name));
    }
  }
  return names;
}

TEST(ExportedSymbols, EveryInterfaceNameResolvesInTheModule) {
  // RTLD_NOW brings unresolved functions to light here rather than at a first call. Because dlsym
  // on a handle also searches the module's dependencies, this test alone does not prove that the
  // module defines the names; the check for missing names below does.
  void* module = dlopen(ZEDGE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  for (const std::string& name : kInterface) EXPECT_NE(dlsym(module, name.c_str()), nullptr) << name;
  const auto* revision = static_cast<const int*>(dlsym(module, "ModuleRevision_10500923_"));
  ASSERT_NE(revision, nullptr);
  // The marker is data inside the module, so it must be read before dlclose can unmap it.
  EXPECT_EQ(*revision, 0);
  dlclose(module);
}

TEST(ExportedSymbols, NothingElseIsExported) {
  std::set<std::string> defined = DynamicSymbols(ZEDGE_MODULE_PATH, false);
  // An empty set would let the check for extra names pass without having looked at anything.
  ASSERT_FALSE(defined.empty());
  std::vector<std::string> extra;
  // set_difference needs both ranges sorted alike, which iterating two std::set objects of strings
  // gives.
  std::set_difference(defined.begin(), defined.end(), kInterface.begin(), kInterface.end(), std::back_inserter(extra));
  EXPECT_TRUE(extra.empty()) << "unexpected export: " << (extra.empty() ? "" : extra.front()) << " and "
                             << (extra.empty() ? 0 : extra.size() - 1) << " more";
  std::vector<std::string> missing;
  std::set_difference(kInterface.begin(), kInterface.end(), defined.begin(), defined.end(),
                      std::back_inserter(missing));
  EXPECT_TRUE(missing.empty()) << (missing.empty() ? "" : missing.front());
}

TEST(ExportedSymbols, TheModuleAllocatesThroughItsOwnHeap) {
  // Imported allocation operators would let an exhausted heap throw through the C exports
  // instead of ending in the fatal memory stop.
  const std::set<std::string> imported = DynamicSymbols(ZEDGE_MODULE_PATH, true);
  // Every count below is 0 for an empty set, so a failed read must stop the test here.
  ASSERT_FALSE(imported.empty());
  // These are the Itanium ABI names of operator new and delete with a 64-bit size_t: plain, array,
  // sized and nothrow forms. Operators the module defines itself must stay hidden, or the test
  // above reports them as extra exports.
  for (const char* name : {"_Znwm", "_Znam", "_ZdlPv", "_ZdaPv", "_ZdlPvm", "_ZnwmRKSt9nothrow_t"})
    EXPECT_EQ(imported.count(name), 0u) << name;
}

}  // namespace
