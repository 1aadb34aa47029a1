// PRIORITY_CLASS IMAGE: writes the priority class of each running process
// whose image is IMAGE (such as morvante.exe), one line each, as
// GetPriorityClass gives it, in hexadecimal ("80" for HIGH_PRIORITY_CLASS).
// Status 0 when it found one, 1 when none.
#include <windows.h>
// After windows.h, which it needs.
#include <stdio.h>
#include <tlhelp32.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const HANDLE processes = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (processes == INVALID_HANDLE_VALUE) return 1;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int found = 0;
    for (BOOL more = Process32First(processes, &entry); more; more = Process32Next(processes, &entry)) {
        if (_stricmp(entry.szExeFile, argv[1]) != 0) continue;
        const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process) continue;
        printf("%lx\n", GetPriorityClass(process));
        CloseHandle(process);
        ++found;
    }
    CloseHandle(processes);
    return found ? 0 : 1;
}
