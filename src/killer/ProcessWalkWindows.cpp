#include "killer/KillerNames.h"
#include "killer/ProcessWalk.h"

#include <cstring>
#include <windows.h>
// The tool-help declarations need the types of windows.h first.
#include <tlhelp32.h>

namespace nuvro::killer {
namespace {

// The ANSI records of the version information and the process list; the 32-bit program fills
// in the sizes that its Windows expects (148 and 296), the 64-bit one those of its own records.
static_assert(sizeof(OSVERSIONINFOA) == 148);
#ifndef _WIN64
static_assert(sizeof(PROCESSENTRY32) == 296);
#endif

void Walk(std::string_view name, DWORD access, BOOL inheritHandle) {
    if (name.empty()) {
        return;
    }
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return;
    }
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL fetched = Process32First(snapshot, &entry); fetched;
         fetched = Process32Next(snapshot, &entry)) {
        const std::string_view fileName(entry.szExeFile, strnlen(entry.szExeFile, sizeof(entry.szExeFile)));
        if (!NameMatches(fileName, name)) {
            continue;
        }
        // A process that may not be opened (another user's) is passed over.
        const HANDLE process = OpenProcess(access, inheritHandle, entry.th32ProcessID);
        if (process != nullptr) {
            TerminateProcess(process, 0);
            CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
}

} // namespace

std::int16_t GetPlatformId() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExA(&info)) {
        return 0;
    }
    return static_cast<std::int16_t>(info.dwPlatformId);
}

void KillProcessNT(std::string_view name) {
    Walk(name, PROCESS_TERMINATE, TRUE);
}

void KillProcess9x(std::string_view name) {
    Walk(name, 0, FALSE);
}

void ProcessPendingMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

} // namespace nuvro::killer
