// Saving and restoring contexts and results in files and memory blocks: the exports, their
// records and twins. A context runs its own persistence; a result goes through the result
// export dispatcher (its own stream or DXF) and the result stream reader.
#include <cwchar>
#include <memory>
#include <string>

#include "api/call_frame.h"
#include "api/interactive_file_choice.h"
#include "api/operation_impls.h"
#include "context/context_persistence.h"
#include "framework/exchange_stream_memory.h"
#include "context/result_accessor.h"
#include "draw/result_export.h"
#include "context/result_stream.h"
#include "zavedge.h"

namespace api {

namespace {

constexpr int64_t kStreamLoad = 1;
constexpr int64_t kStreamSize = 2;
constexpr int64_t kStreamRestore = 16;
constexpr int64_t kStreamSave = 256;
constexpr int64_t kSizeStreamType = 5061;
constexpr int64_t kResultFlag = 0x28000004;
constexpr double kOldestVersion = 7.8;
constexpr double kCurrentVersion = 10.5;
constexpr uint64_t kInt64Output = 0x8000000000;

constexpr const wchar_t* kCannotRestore = L"Cannot restore the edge extractor context.";

// Whether a result save of this content needs a chain approximation the result lacks.
bool LacksNeededApproximation(EdgeResult& result, int64_t flag) {
  if (flag != 0x10200 && flag != 0x102D1) return false;
  double available = 0.0;
  AccessResultValue(result, 0x10200, 0x400000, &available, nullptr, 2, false);
  return available == 0.0;
}

// What a failed result save reports: a drawing refused for coordinates that are not numbers
// says so.
const wchar_t* ResultSaveFailure(EdgeResult& result, int64_t flag) {
  if (flag != kResultFlag && !ExportedEdgelsAreFinite(result))
    return L"The result holds an edgel coordinate that is not a finite number.";
  return L"Invalid file.";
}

bool IsResultSaveFlag(int64_t flag) {
  return flag == kDefault || flag == 209 || flag == 0x10200 || flag == 0x102D1 || flag == kResultFlag;
}

// True when the four save controls (19, 81, 98, 99) of a result are all disabled: such a
// result keeps nothing a native result stream could carry. A control never set reads
// Z_DEFAULT, which for these four is Disable.
bool NothingKeptForStreaming(EdgeResult& result) {
  for (uint64_t control : {19u, 81u, 98u, 99u}) {
    int64_t value = 0;
    AccessResultValue(result, control | kInt64Output, kDefault, &value, nullptr, 64, false);
    if (value != -9999 && value != kDefault) return false;
  }
  return true;
}

// The chooser a call without a file name offers (record path only). Contexts and objects are
// kept as "*.zef" files; a result's save writes a drawing, so its chooser offers "*.dxf".
constexpr const wchar_t* kObjectFilter = L"Rizi Rizuda File";
constexpr const wchar_t* kObjectPattern = L"*.zef";
constexpr const wchar_t* kObjectExtension = L"zef";

bool ChooseObjectFile(std::wstring* name, const wchar_t* title, FileChoice choice) {
  return ChooseFileInteractively(name, title, kObjectFilter, kObjectPattern, choice, 1, kObjectExtension);
}

// The file a save without a name writes to, asked by object type; an identifier that names
// neither a context nor a result is refused by the checks without asking anything.
bool ChooseSaveFile(std::wstring* name, int64_t id) {
  const int64_t type = ObjectTypeOf(id);
  if (type == kResultType)
    return ChooseFileInteractively(name, L"Save Rizi Rizuda result", L"DXF File", L"*.dxf", FileChoice::kSave, 1,
                                   L"dxf");
  if (type == kContourContextType || type == kCrestContextType)
    return ChooseObjectFile(name, L"Save Rizi Rizuda context", FileChoice::kSave);
  return false;
}

// The file of a stream call on a file without a name: load and restore open one, save
// writes one; the size inquiry needs none.
bool ChooseStreamFile(std::wstring* name, int64_t operation) {
  switch (operation) {
    case kStreamLoad: return ChooseObjectFile(name, L"Load Rizi Rizuda object", FileChoice::kOpen);
    case kStreamRestore: return ChooseObjectFile(name, L"Restore Rizi Rizuda object", FileChoice::kOpen);
    case kStreamSave: return ChooseObjectFile(name, L"Save Rizi Rizuda object", FileChoice::kSave);
    default: return false;
  }
}

int64_t NameLength(const wchar_t* name) { return name != nullptr ? static_cast<int64_t>(std::wcslen(name)) + 1 : 0; }

// A narrow name widened in the current locale; a name that does not convert becomes empty
// (still terminated), so the file operations refuse it.
std::wstring WidenName(const char* name) {
  std::mbstate_t state{};
  const char* source = name;
  const size_t length = std::mbsrtowcs(nullptr, &source, 0, &state);
  if (length == static_cast<size_t>(-1)) return std::wstring();
  std::wstring wide(length, L'\0');
  state = std::mbstate_t{};
  source = name;
  std::mbsrtowcs(wide.data(), &source, length, &state);
  return wide;
}

// Z_DEFAULT or a version a save can write (NaN is none).
bool IsWritableVersion(double version) {
  return version == kDefaultValue || (version >= kOldestVersion && version <= kCurrentVersion);
}

// The size pushed with the first parameter of a stream record: the name's length for a
// file, else the byte size of the block (its stream's own byte count for load and restore,
// the size operation's answer for save).
int64_t StreamBlockSize(void* block, int64_t system, int64_t operation, int64_t stream_type, double version,
                        int64_t control_flag, int64_t* id_address) {
  if (stream_type == kStreamTypeFile) return NameLength(static_cast<const wchar_t*>(block));
  // A call the checks refuse before they look at the block copies none of it: nothing says
  // how large the caller's block is.
  if (block == nullptr || stream_type != kStreamTypeMemory || id_address == nullptr) return 0;
  int64_t size = 0;
  if (operation == kStreamSave) {
    int64_t state = 0;
    ZavObjectInquire(0, ZAV_INQ_SAVE_STATE, &state);
    // A version no save writes is refused by the twin's checks: the block only needs a size
    // that keeps it from reading as a missing block.
    const double measured = IsWritableVersion(version) ? version : kDefaultValue;
    ZedgeStreamW(nullptr, system, kStreamSize, kStreamTypeMemory, measured, control_flag, id_address, &size);
    ZavCoreControl(nullptr, ZAV_CTL_RESTORE_STATE, state);
  } else if (operation == kStreamLoad || operation == kStreamRestore) {
    if (control_flag == kResultFlag) {
      auto stream = ConstructMemoryExchangeStream(block, kStreamRead, nullptr, nullptr, kDefaultValue);
      if (stream && stream->error() == kStreamNoError) size = GetStreamByteSize(*stream);
    } else {
      // A damaged block is still a block: what its reading takes goes along, so the restore
      // fails as a restore instead of reading as a missing block.
      size = ContextStreamExtent(block);
    }
  }
  return size;
}

bool CheckStreamArguments(ZavRecord record, const void* block, int64_t operation, int64_t stream_type, double version,
                          int64_t control_flag, const int64_t* id_address) {
  auto refuse = [record](const wchar_t* detail) {
    ReportError(record, kInvalidParameter, detail);
    return false;
  };
  if (id_address == nullptr) return refuse(L"Invalid Id pointer.");
  ObjectRef object;
  if (operation == kStreamSave || operation == kStreamLoad || operation == kStreamSize)
    object = LookupObject(record, *id_address);
  if (operation != kStreamSave && operation != kStreamLoad && operation != kStreamSize && operation != kStreamRestore)
    return refuse(L"Invalid operation.");
  if (stream_type != kStreamTypeFile && stream_type != kStreamTypeMemory) return refuse(L"Invalid stream type.");
  if (block == nullptr && operation != kStreamSize)
    return refuse(stream_type == kStreamTypeMemory ? L"Invalid memory pointer." : L"Invalid filename pointer.");
  if (EdgeResult* result = object.result()) {
    if (!IsResultSaveFlag(control_flag)) return refuse(L"Invalid control flag.");
    if (control_flag == kResultFlag && NothingKeptForStreaming(*result))
      return refuse(L"Invalid result buffer for streaming.");
  } else if (control_flag != kDefault && control_flag != kResultFlag) {
    return refuse(L"Invalid control flag.");
  }
  if (operation == kStreamLoad && !object.IsContext()) return refuse(L"Invalid object type.");
  if (operation == kStreamSave && !object.IsContext() && !object.IsResult()) return refuse(L"Invalid object type.");
  if ((operation == kStreamLoad || operation == kStreamRestore) && version != kDefaultValue)
    return refuse(L"Version must be set to Z_DEFAULT for load or restore operation.");
  if (!IsWritableVersion(version)) return refuse(L"Invalid stream version.");
  return true;
}

// A new context read from a stream or file, or null after a failure. The file decides the
// kind, so the identifier's object type is set anew.
std::unique_ptr<EdgeContext> ReadContext(int64_t system, void* block, int64_t stream_type, int64_t* size,
                                         bool from_file) {
  auto context = std::make_unique<EdgeContext>(static_cast<uint64_t>(system), kContourKind);
  const bool ok = from_file ? context->RestoreFromFile(static_cast<const wchar_t*>(block))
                            : context->RestoreFromStream(block, stream_type, size);
  if (!ok) return nullptr;
  return context;
}

void NameObject(int64_t id, int64_t stream_type, const void* name) {
  if (stream_type == kStreamTypeFile && name != nullptr)
    ZavObjectName(id, ZAV_OBJECT_NAME, static_cast<const wchar_t*>(name));
}

// Restores a new object into a new identifier; the null identifier after a failure.
int64_t RestoreNewObject(ZavRecord record, void* block, int64_t system, int64_t stream_type, int64_t control_flag,
                         int64_t* id_address, int64_t* size, bool from_file) {
  int64_t id = 0;
  bool restored = false;
  if (control_flag == kResultFlag) {
    id = EdgeAllocResultImpl(nullptr, system, kDefault, id_address);
    const ObjectRef held = LookupObject(record, id);
    if (EdgeResult* result = held.result()) {
      restored = from_file ? RestoreResultFromFile(*result, static_cast<const wchar_t*>(block))
                           : RestoreResultFromStream(*result, block, stream_type, size);
    }
  } else {
    id = EdgeAllocImpl(nullptr, system, kContourKind, kDefault, id_address);
    const ObjectRef held = LookupObject(record, id);
    if (EdgeContext* context = held.context()) {
      restored = from_file ? context->RestoreFromFile(static_cast<const wchar_t*>(block))
                           : context->RestoreFromStream(block, stream_type, size);
      if (restored) SetContextObjectType(*context, static_cast<uint64_t>(id));
    }
  }
  if (restored) {
    NameObject(id, from_file ? kStreamTypeFile : stream_type, block);
  } else {
    if (id != 0) EdgeFreeImpl(nullptr, id);
    id = 0;
    ReportError(record, kOperationError, kCannotRestore);
  }
  if (id_address != nullptr) *id_address = id;
  return id;
}

// Replaces the object behind an identifier by one read from the stream; the old object
// stays when the read fails. A result stream makes a result, any other a context.
void LoadIntoExisting(ZavRecord record, void* block, int64_t stream_type, int64_t control_flag, int64_t id,
                      int64_t* size) {
  ObjectRef object = LookupObject(record, id);
  if (!object.IsContext() && !object.IsResult()) return;
  const uint64_t system = object.IsContext() ? object.context()->system : object.result()->system_id;
  if (control_flag == kResultFlag) {
    auto result = std::make_unique<EdgeResult>(system);
    result->own_id = static_cast<uint64_t>(id);
    if (!RestoreResultFromStream(*result, block, stream_type, size)) {
      ReportError(record, kOperationError, kCannotRestore);
      return;
    }
    // Loaded over a context (possible without checks), the identifier names a result now.
    ReplaceObject(record, id, object, result.release(), kResultType);
  } else {
    std::unique_ptr<EdgeContext> context = ReadContext(static_cast<int64_t>(system), block, stream_type, size, false);
    if (!context) {
      ReportError(record, kOperationError, kCannotRestore);
      return;
    }
    context->own_identifier = static_cast<uint64_t>(id);
    const int64_t type = context->kind == kCrestKind ? kCrestContextType : kContourContextType;
    ReplaceObject(record, id, object, context.release(), type);
  }
  NameObject(id, stream_type, block);
  ZavModificationNotice(id, 0, kNoticeControl, 4, -1, -1, -1);
}

}  // namespace

void EdgeSaveImpl(ZavRecord record, const wchar_t* name, int64_t id, int64_t control_flag) {
  CallBracket call(record);
  const ObjectRef object = LookupObject(record, id);
  if (EdgeContext* context = object.context()) {
    if (!context->SaveToFile(name)) ReportError(record, kFileError, L"Invalid file.");
  } else if (EdgeResult* result = object.result()) {
    if (LacksNeededApproximation(*result, control_flag)) {
      // Nothing is written, and the old file stays.
      ReportError(record, kFileError, L"The result holds no chain approximation to save.");
    } else if (ExportResult(*result, name, kStreamTypeFile, control_flag, kExportWrite, kCurrentVersion) == 0) {
      ReportError(record, kFileError, ResultSaveFailure(*result, control_flag));
    }
  }
}

int64_t EdgeRestoreImpl(ZavRecord record, const wchar_t* name, int64_t system, int64_t control_flag,
                        int64_t* id_address) {
  CallBracket call(record);
  return RestoreNewObject(record, const_cast<wchar_t*>(name), system, kStreamTypeFile, control_flag, id_address,
                          nullptr, true);
}

void EdgeStreamImpl(ZavRecord record, void* block, int64_t system, int64_t operation, int64_t stream_type,
                    double version, int64_t control_flag, int64_t* id_address, int64_t* size_address) {
  CallBracket call(record);
  if (id_address == nullptr) return;  // no identifier to read or fill
  int64_t size = 0;
  if (operation == kStreamSave || operation == kStreamSize) {
    const ObjectRef object = LookupObject(record, *id_address);
    const bool save = operation == kStreamSave;
    if (EdgeContext* context = object.context()) {
      size = save ? context->SaveToStream(block, stream_type, version)
                  : context->SaveToStream(nullptr, kSizeStreamType, version);
    } else if (EdgeResult* result = object.result()) {
      size = save ? ExportResult(*result, block, stream_type, control_flag, kExportWrite, version)
                  : ExportResult(*result, nullptr, stream_type, control_flag, kExportMeasure, version);
    }
    if (save && size == 0 && object.IsContext()) ReportError(record, kFileError, L"Invalid file.");
    if (EdgeResult* result = object.result(); save && size == 0 && result != nullptr)
      ReportError(record, kFileError, ResultSaveFailure(*result, control_flag));
  } else if (operation == kStreamRestore) {
    RestoreNewObject(record, block, system, stream_type, control_flag, id_address, &size, false);
  } else if (operation == kStreamLoad) {
    LoadIntoExisting(record, block, stream_type, control_flag, *id_address, &size);
  }
  if (size_address != nullptr) *size_address = size;
}

}  // namespace api

using namespace api;

extern "C" {

ZEDGE_EXPORT void ZedgeSaveW(const wchar_t* file_name, int64_t id, int64_t control_flag) {
  const OperationEntry& op = OperationOf(Operation::kSave);
  if (UseDirectPath(op)) {
    DirectCallNotices notices;
    EdgeSaveImpl(nullptr, file_name, id, control_flag);
    return;
  }
  std::wstring chosen;
  if (file_name == nullptr && ChooseSaveFile(&chosen, id)) file_name = chosen.c_str();
  CallRecord call(op, op.count_word);
  if (!call.built()) return;
  const ZavRecord r = call.get();
  ZavPushFileName(r, 1, file_name, NameLength(file_name), ZAV_OUT);
  ZavPushId(r, 2, id, kEdgeObjectType, ZAV_IN);
  ZavPushWord(r, 3, control_flag);
  call.Execute();
}

ZEDGE_EXPORT void ZedgeSaveA(const char* file_name, int64_t id, int64_t control_flag) {
  if (file_name == nullptr) {
    ZedgeSaveW(nullptr, id, control_flag);
    return;
  }
  const std::wstring wide = WidenName(file_name);
  ZedgeSaveW(wide.c_str(), id, control_flag);
}

ZEDGE_EXPORT void ZedgeSaveUnpack(ZavRecord r, int64_t, int64_t) {
  const wchar_t* name = nullptr;
  ZavPopFileName(r, 1, &name);
  const int64_t id = PopId(r, 2);
  const int64_t control_flag = PopWord(r, 3);
  if (CheckingOn(r)) {
    const ObjectRef object = LookupObject(r, id);
    if (name == nullptr) {
      ReportError(r, kFileError, L"Invalid file.");
      return;
    }
    const bool flag_ok =
        object.IsContext() ? control_flag == kDefault : object.IsResult() && IsResultSaveFlag(control_flag);
    if (!flag_ok) {
      ReportError(r, kInvalidParameter, L"Invalid control flag.");
      return;
    }
    if (EdgeResult* result = object.result()) {
      if (control_flag == kResultFlag && NothingKeptForStreaming(*result)) {
        ReportError(r, kInvalidParameter, L"Invalid result buffer for streaming.");
        return;
      }
      if (LacksNeededApproximation(*result, control_flag)) {
        ReportError(r, kInvalidParameter, L"Invalid control flag.");
        return;
      }
    }
  }
  EdgeSaveImpl(r, name, id, control_flag);
}

ZEDGE_EXPORT int64_t ZedgeRestoreW(const wchar_t* file_name, int64_t system, int64_t control_flag, int64_t* id) {
  const OperationEntry& op = OperationOf(Operation::kRestore);
  if (UseDirectPath(op)) {
    DirectCallNotices notices;
    return EdgeRestoreImpl(nullptr, file_name, system, control_flag, id);
  }
  std::wstring chosen;
  if (file_name == nullptr && control_flag == kDefault &&
      ChooseObjectFile(&chosen, L"Restore Rizi Rizuda context", FileChoice::kOpen))
    file_name = chosen.c_str();
  CallRecord call(op, op.count_word);
  if (!call.built()) return 0;
  const ZavRecord r = call.get();
  int64_t returned = 0;
  ZavPushFileName(r, 1, file_name, NameLength(file_name), ZAV_IN);
  ZavPushId(r, 2, system, kSystemType, ZAV_IN);
  ZavPushWord(r, 3, control_flag);
  ZavPushIdOutput(r, 4, id, 1, kAnyObjectType, ZAV_OUT_ID);
  ZavPushIdOutput(r, 5, &returned, 1, kAnyObjectType, ZAV_OUT_RETURN_ID);
  call.Execute();
  return returned;
}

ZEDGE_EXPORT int64_t ZedgeRestoreA(const char* file_name, int64_t system, int64_t control_flag, int64_t* id) {
  if (file_name == nullptr) return ZedgeRestoreW(nullptr, system, control_flag, id);
  const std::wstring wide = WidenName(file_name);
  return ZedgeRestoreW(wide.c_str(), system, control_flag, id);
}

ZEDGE_EXPORT void ZedgeRestoreUnpack(ZavRecord r, int64_t, int64_t) {
  const wchar_t* name = nullptr;
  ZavPopFileName(r, 1, &name);
  const int64_t system = PopId(r, 2);
  const int64_t control_flag = PopWord(r, 3);
  ZavId* id_address = nullptr;
  ZavId* return_slot = nullptr;
  ZavPopIdOutput(r, 4, &id_address);
  ZavPopIdOutput(r, 5, &return_slot);
  if (!SystemSupportsOperation(r, system)) return;
  if (CheckingOn(r)) {
    if (control_flag != kDefault && control_flag != kResultFlag) {
      ReportError(r, kInvalidParameter, L"Invalid control flag.");
      return;
    }
    if (name == nullptr) {
      ReportError(r, kInvalidParameter, L"Invalid file.");
      return;
    }
  }
  const int64_t id = EdgeRestoreImpl(r, name, system, control_flag, id_address);
  if (return_slot != nullptr) *return_slot = id;
}

ZEDGE_EXPORT void ZedgeStreamW(wchar_t* block_or_name, int64_t system, int64_t operation, int64_t stream_type,
                               double version, int64_t control_flag, int64_t* id, int64_t* size) {
  const OperationEntry& op = OperationOf(Operation::kStream);
  if (UseDirectPath(op)) {
    DirectCallNotices notices;
    EdgeStreamImpl(nullptr, block_or_name, system, operation, stream_type, version, control_flag, id, size);
    return;
  }
  std::wstring chosen;
  if (block_or_name == nullptr && stream_type == kStreamTypeFile && ChooseStreamFile(&chosen, operation))
    block_or_name = chosen.data();
  const int64_t code = operation == kStreamRestore ? op.code | 0x10000 : op.code;
  const int64_t block_size = StreamBlockSize(block_or_name, system, operation, stream_type, version, control_flag, id);
  CallRecord call(op, op.count_word, code);
  if (!call.built()) return;
  const ZavRecord r = call.get();
  const int64_t direction = operation == kStreamSave ? ZAV_OUT : ZAV_IN;
  if (stream_type == kStreamTypeFile && operation != kStreamSize)
    ZavPushFileName(r, 1, block_or_name, block_size, direction);
  else
    ZavPushMemoryBlock(r, 1, block_size != 0 ? block_or_name : nullptr, block_size, direction);
  if (operation == kStreamRestore)
    ZavPushId(r, 2, system, kSystemType, ZAV_IN);
  else
    ZavPushId(r, 2, 0, kSystemType, ZAV_IN_OR_NULL);
  ZavPushWord(r, 3, operation);
  ZavPushWord(r, 4, stream_type);
  ZavPushDouble(r, 5, version);
  ZavPushWord(r, 6, control_flag);
  // Restore fills the variable; every other operation reads the identifier it holds.
  if (operation == kStreamRestore)
    ZavPushIdOutput(r, 7, id, 1, kAnyObjectType, ZAV_OUT_ID);
  else
    ZavPushIdOutput(r, 7, id, 1, kEdgeObjectType, ZAV_IN);
  ZavPushIntOutput(r, 8, size, 1, ZAV_OUT);
  call.Execute();
}

ZEDGE_EXPORT void ZedgeStreamA(char* block_or_name, int64_t system, int64_t operation, int64_t stream_type,
                               double version, int64_t control_flag, int64_t* id, int64_t* size) {
  if (stream_type != kStreamTypeFile || block_or_name == nullptr) {
    ZedgeStreamW(reinterpret_cast<wchar_t*>(block_or_name), system, operation, stream_type, version, control_flag, id,
                 size);
    return;
  }
  std::wstring wide = WidenName(block_or_name);
  ZedgeStreamW(wide.data(), system, operation, stream_type, version, control_flag, id, size);
}

ZEDGE_EXPORT void ZedgeStreamUnpack(ZavRecord r, int64_t, int64_t) {
  const int64_t operation = PopWord(r, 3);
  const int64_t stream_type = PopWord(r, 4);
  void* block = nullptr;
  if (stream_type == kStreamTypeFile && operation != kStreamSize) {
    const wchar_t* name = nullptr;
    ZavPopFileName(r, 1, &name);
    block = const_cast<wchar_t*>(name);
  } else {
    ZavPopMemoryBlock(r, 1, &block);
  }
  const int64_t system = PopId(r, 2);
  const double version = PopDouble(r, 5);
  const int64_t control_flag = PopWord(r, 6);
  int64_t* id_address = nullptr;
  ZavPopIdOutput(r, 7, &id_address);
  int64_t* size_address = nullptr;
  ZavPopIntOutput(r, 8, &size_address);
  if (CheckingOn(r)) {
    if (id_address == nullptr) {
      ReportError(r, kInvalidParameter, L"Invalid pointer.");
      return;
    }
    if (operation == kStreamSave) {
      const ObjectRef object = LookupObject(r, *id_address);
      if (!object.IsContext() && !object.IsResult()) {
        ReportError(r, kInvalidParameter, L"Invalid object type.");
        return;
      }
    }
    if (!CheckStreamArguments(r, block, operation, stream_type, version, control_flag, id_address)) return;
  }
  EdgeStreamImpl(r, block, system, operation, stream_type, version, control_flag, id_address, size_address);
}

}  // extern "C"
