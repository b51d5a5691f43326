/*
 * Plays the cases of one table in order, each through a CaseRun that starts the sleepers, runs the
 * killer once and then looks at every sleeper through its process handle. Run returns the failures
 * as text, and an empty text counts as a pass. The CaseRun must be destroyed before the next case
 * begins, because its destructor ends the surviving sleepers and the cases reuse the same names.
 * The program exits with 0 only when no case failed.
 */
#include <cstdio>
#include <string>
#include <vector>
#include <windows.h>

// Runs the Windows OrvKillProc against copies of WineSleeper.exe named for each case and checks
// that exactly the matching copies were terminated (exit code 0) while the others still run.
// Meant for a throw-away Wine prefix, where no other process carries these names.

namespace {

struct Sleeper {
    const char* fileName;
    bool killed;
};

struct KillerCase {
    const char* title;
    const char* arguments; // nullptr: the killer's command line is its program alone
    bool quotedFolderWithBlanks;
    std::vector<Sleeper> sleepers;
};

// The table sets the matching rule: a process is hit when its name ends with a given name,
// whatever the letter case, so NuvroAlerts.exe also ends XNuvroAlerts.exe. Only the first comma
// separates names: Alpha.exe,Beta.exe,Gamma.exe gives Alpha.exe and the single name
// "Beta.exe,Gamma.exe", which no sleeper carries. An empty name, left by a leading or trailing
// comma, must hit nothing.
const KillerCase kCases[] = {
    {"OneNameEndsEveryCopyWhoseNameEndsWithIt",
     "NuvroAlerts.exe",
     true,
     {{"NuvroAlerts.exe", true},
      {"NuvroAlerts.exe", true},
      {"NUVROALERTS.EXE", true},
      {"XNuvroAlerts.exe", true},
      {"NuvroAlerts.exe.bak", false},
      {"Alerts.exe", false},
      {"Other.exe", false}}},
    {"NameInOtherLetterCase", "nUVROalerts.EXE", false, {{"NuvroAlerts.exe", true}, {"Other.exe", false}}},
    {"TwoNames", "Alpha.exe,Beta.exe", true, {{"Alpha.exe", true}, {"Beta.exe", true}, {"Gamma.exe", false}}},
    {"TrailingCommaMatchesNothingMore", "Alpha.exe,", true, {{"Alpha.exe", true}, {"Beta.exe", false}}},
    {"LeadingComma", ",Beta.exe", true, {{"Alpha.exe", false}, {"Beta.exe", true}}},
    {"FurtherCommasBelongToTheSecondName",
     "Alpha.exe,Beta.exe,Gamma.exe",
     true,
     {{"Alpha.exe", true}, {"Beta.exe", false}, {"Gamma.exe", false}}},
    {"EmptyCommandLine", nullptr, true, {{"Alpha.exe", false}, {"NuvroAlerts.exe", false}}},
};

std::string Folder(const std::string& path) {
    // Keeps the closing backslash, so that file names can be appended directly. Without a
    // backslash in the path, npos + 1 wraps to 0 and the result is empty.
    return path.substr(0, path.find_last_of('\\') + 1);
}

std::string OwnFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return Folder(path);
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The command line is taken by value because CreateProcessA wants a writable buffer. With an empty
// program, Windows finds the executable from the command line itself, so its quoting matters.
bool Start(std::string commandLine, const std::string& program, PROCESS_INFORMATION& process) {
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    return CreateProcessA(program.empty() ? nullptr : program.c_str(), commandLine.data(), nullptr, nullptr,
                          FALSE, 0, nullptr, nullptr, &startup, &process) != 0;
}

struct Running {
    Sleeper sleeper;
    PROCESS_INFORMATION process{};
};

// Owns the process handles of one case. It keeps only a reference to the case, which must outlive
// it; the entries of kCases do.
class CaseRun {
public:
    CaseRun(const KillerCase& killerCase, const std::string& root) : case_(killerCase), folder_(root) {
        // The folder name must end with a backslash, since the paths below are made by plain
        // appending.
        CreateDirectoryA(folder_.c_str(), nullptr);
    }
    ~CaseRun() {
        for (auto& running : running_) {
            // Only our own processes, by their handles.
            if (WaitForSingleObject(running.process.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(running.process.hProcess, 99);
                // Termination is only requested by the call above; waiting lets the process really
                // go before the next case starts sleepers of the same names.
                WaitForSingleObject(running.process.hProcess, 5000);
            }
            CloseHandle(running.process.hProcess);
            CloseHandle(running.process.hThread);
        }
    }

    // Returns the failures of the case; empty when it passed.
    std::string Run(const std::string& bin) {
        // All sleepers must run before the killer starts. On an early return, the destructor ends
        // those already started.
        for (const auto& sleeper : case_.sleepers) {
            if (!StartSleeper(bin, sleeper)) {
                return std::string("cannot start ") + sleeper.fileName;
            }
        }
        // The quoted form puts a blank into the killer's path, the other form has neither quotes
        // nor blank, so both ways of finding where the program name ends are tried.
        const std::string killerFolder =
            folder_ + (case_.quotedFolderWithBlanks ? "Office App\\" : "OfficeApp\\");
        CreateDirectoryA(killerFolder.c_str(), nullptr);
        const std::string killer = killerFolder + "OrvKillProc.exe";
        CopyFileA((bin + "OrvKillProc.exe").c_str(), killer.c_str(), FALSE);
        std::string commandLine = case_.quotedFolderWithBlanks ? "\"" + killer + "\"" : killer;
        if (case_.arguments != nullptr) {
            commandLine += std::string(" ") + case_.arguments;
        }
        PROCESS_INFORMATION run{};
        // No program is passed, so the killer is found through exactly the command line it will
        // later parse.
        if (!Start(commandLine, "", run)) {
            return "cannot start the killer: " + commandLine;
        }
        std::string failures;
        // Starts as a failure, so that an exit code that cannot be read is reported as 1 and not
        // taken for success.
        DWORD exitCode = 1;
        if (WaitForSingleObject(run.hProcess, 30000) != WAIT_OBJECT_0) {
            TerminateProcess(run.hProcess, 99);
            failures += " the killer did not end;";
        } else if (!GetExitCodeProcess(run.hProcess, &exitCode) || exitCode != 0) {
            failures += " the killer ended with exit code " + std::to_string(exitCode) + ";";
        }
        CloseHandle(run.hProcess);
        CloseHandle(run.hThread);

        for (const auto& running : running_) {
            // The killer may end before its victims are fully gone, so each of them gets up to ten
            // seconds.
            if (running.sleeper.killed && !EndedTerminated(running.process.hProcess, 10000)) {
                failures += std::string(" ") + running.sleeper.fileName + " was not terminated;";
            }
        }
        // A wrong termination was asked for before the killer ended; give it a moment to land.
        Sleep(300);
        for (const auto& running : running_) {
            // A timeout of zero only asks for the state: WAIT_TIMEOUT means still running, and any
            // other answer counts as a failure.
            if (!running.sleeper.killed && WaitForSingleObject(running.process.hProcess, 0) != WAIT_TIMEOUT) {
                failures += std::string(" ") + running.sleeper.fileName + " should still run;";
            }
        }
        return failures;
    }

private:
    bool StartSleeper(const std::string& bin, const Sleeper& sleeper) {
        // A folder per copy: names that differ only in letter case are the same file on Windows.
        const std::string copyFolder = folder_ + "s" + std::to_string(running_.size()) + "\\";
        CreateDirectoryA(copyFolder.c_str(), nullptr);
        const std::string copy = copyFolder + sleeper.fileName;
        const std::string ready = copyFolder + "ready";
        if (!CopyFileA((bin + "WineSleeper.exe").c_str(), copy.c_str(), FALSE)) {
            return false;
        }
        Running running{sleeper, {}};
        if (!Start("\"" + copy + "\" \"" + ready + "\"", copy, running.process)) {
            return false;
        }
        // Kept before the wait for the ready file, so that the destructor also ends a sleeper that
        // never reports.
        running_.push_back(running);
        // Up to 2000 rounds of 10 ms, about 20 seconds. The file shows that the sleeper's own code
        // is running, not merely that the process was created.
        for (int i = 0; i < 2000 && !Exists(ready); ++i) {
            Sleep(10);
        }
        return Exists(ready);
    }

    // Ending is not enough: the exit code must be 0, which tells the killer's work from a sleeper
    // that ran out by itself with 7.
    static bool EndedTerminated(HANDLE process, DWORD milliseconds) {
        DWORD exitCode = 1;
        return WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0 &&
               GetExitCodeProcess(process, &exitCode) && exitCode == 0;
    }

    const KillerCase& case_;
    std::string folder_;
    std::vector<Running> running_;
};

} // namespace

int main(int argc, char** argv) {
    // Tells the script whether this Wine can run the program at all.
    if (argc > 1 && std::string(argv[1]) == "--probe") {
        std::printf("probe ok\n");
        return 0;
    }
    const std::string bin = OwnFolder();
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps the folders of two runs at the same time apart.
    const std::string root =
        std::string(temp) + "orvkillproc-wine-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(root.c_str(), nullptr);

    int passed = 0;
    int failed = 0;
    int index = 0;
    for (const auto& killerCase : kCases) {
        std::string failures;
        {
            // The inner block destroys the CaseRun before the next case, while failures, declared
            // outside it, survives for the report.
            CaseRun run(killerCase, root + "case" + std::to_string(index++) + "\\");
            failures = run.Run(bin);
        }
        if (failures.empty()) {
            ++passed;
            std::printf("[  OK  ] %s\n", killerCase.title);
        } else {
            ++failed;
            std::printf("[ FAIL ] %s:%s\n", killerCase.title, failures.c_str());
        }
        // Flushed after each case, so that the results so far are visible even if a later case
        // hangs.
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
