/*
 * Redirects one entry of the running executable's import address table for as long as an
 * ImportHook lives. import_slot walks the main module's import descriptors to the slot bound to a
 * named function of a named module. The constructor saves that slot's current pointer and writes
 * the replacement, and the destructor writes the saved pointer back. write_slot lifts the page
 * protection around each write. Only the executable's own table is changed, so calls made from
 * inside other loaded modules keep their own bindings.
 */
#include "import_hook.hpp"

#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace tabro::test {
namespace {

void write_slot(void** slot, void* value)
{
    DWORD protection = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection))
        throw std::runtime_error("the import table cannot be written");
    *slot = value;
    // Puts the page's previous protection back once the pointer is written.
    VirtualProtect(slot, sizeof *slot, protection, &protection);
}

// The program's import address table entry of the named function.
void** import_slot(const char* module, const char* function)
{
    // The main executable's module handle is its load address, and its headers start there.
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
    // The descriptor list ends with an entry whose Name is zero.
    for (; entry->Name != 0; ++entry) {
        // Module names are compared without regard to case, function names exactly.
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), module) != 0) continue;
        // OriginalFirstThunk lists the imported names and FirstThunk the bound addresses, in the
        // same order, so the two are walked in step and a match's index in one is its slot in the
        // other.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal carries no name to compare, so it is passed over.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    throw std::runtime_error(std::string("this program does not import ") + function + " from " + module);
}

}  // namespace

// slot_ is declared before original_, so original_ reads the slot that was just found.
ImportHook::ImportHook(const char* module, const char* function, void* stand_in)
    : slot_(import_slot(module, function)), original_(*slot_)
{
    write_slot(slot_, stand_in);
}

ImportHook::~ImportHook() { write_slot(slot_, original_); }

}  // namespace tabro::test
