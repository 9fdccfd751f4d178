// The module's C++ exceptions on 32-bit Windows, whatever else the process has loaded.
//
// The module carries its own copy of the gcc runtime, unwinder included (it is one file to
// install). At load, the runtime's start-up code registers the module's unwind tables
// (.eh_frame) with the shared unwinder libgcc_s_dw2-1.dll instead of its own copy when that
// DLL is already in the process (another plug-in or the host may have brought it). The
// module's own unwinder then finds no tables for its frames, and the first exception thrown
// inside it (memory running out, say) ends the whole host. So the module registers its
// tables with its own unwinder too, in that case, and takes them back at unload.
#include <windows.h>

#include <cstdint>
#include <cstring>

extern "C" {
// The module's own copy of the unwinder's registry (linked in from the static gcc runtime).
void __register_frame_info(const void* begin, void* object);
void* __deregister_frame_info(const void* begin);
}

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// Start of the module's .eh_frame section. Its name is too long for a section header and is
// kept in the file's string table, which is not loaded; the section is recognised as the
// loaded, read-only data section whose header holds a long name ("/n") and whose contents
// open with a common information entry (a length, then the id 0, then version 1).
const void* ownUnwindTables() {
  auto* base = reinterpret_cast<const unsigned char*>(&__ImageBase);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + __ImageBase.e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    const DWORD flags = section->Characteristics;
    if (section->Name[0] != '/' && std::memcmp(section->Name, ".eh_fram", 8) != 0) continue;
    if ((flags & IMAGE_SCN_MEM_DISCARDABLE) || !(flags & IMAGE_SCN_CNT_INITIALIZED_DATA) ||
        section->Misc.VirtualSize < 9)
      continue;
    const unsigned char* start = base + section->VirtualAddress;
    uint32_t length = 0, id = 1;
    std::memcpy(&length, start, 4);
    std::memcpy(&id, start + 4, 4);
    if (length != 0 && length != 0xFFFFFFFFu && id == 0 && start[8] == 1) return start;
  }
  return nullptr;
}

struct OwnRegistration {
  const void* tables = nullptr;              // set only once they are registered here
  alignas(8) unsigned char object[64] = {};  // the registry's record; larger than it needs
  OwnRegistration() {
    if (!GetModuleHandleA("libgcc_s_dw2-1.dll")) return;  // start-up registered them here
    const void* found = ownUnwindTables();
    if (!found) return;
    __register_frame_info(found, object);
    tables = found;
  }
  ~OwnRegistration() {
    if (tables) __deregister_frame_info(tables);  // only what this object registered
  }
};

// Constructed before any code of the module can throw: init and processor come later.
OwnRegistration registration;

}  // namespace
