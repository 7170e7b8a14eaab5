/*
 * Finds the HTML manual on disk and hands it to a viewer process. openManual first collects the
 * viewers that have ended, then takes the first candidate that is a regular file and spawns the
 * viewer on it. The new process id joins a list that reapViewers thins out as viewers exit, so
 * that they do not stay behind as zombies.
 */
#include "editor/x11_help.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/x11_layer.h"

extern char** environ;

namespace panel {

namespace {

std::vector<pid_t> viewers;

}  // namespace

void reapViewers() {
    // waitpid answers 0 while a viewer still runs. Its id leaves the list when it has ended and
    // also on an error, as when a wait elsewhere in the process took it first.
    viewers.erase(std::remove_if(viewers.begin(), viewers.end(),
                                 [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }),
                  viewers.end());
}

namespace {

std::string moduleDirectory() {
    Dl_info where{};
    // The address of a function in this module makes dladdr name the file this code was loaded
    // from.
    if (!dladdr(reinterpret_cast<void*>(&reapViewers), &where) || !where.dli_fname) return {};
    std::string path = where.dli_fname;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool isFile(const std::string& path) {
    struct stat s {};
    return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

}  // namespace

// xdg-open on the manual, with nothing of the host's but the environment:
// its descriptors stay behind and the viewer's output goes nowhere.
void openManual() {
    reapViewers();
    std::string manual;
    for (const std::string& candidate : manualCandidates(moduleDirectory()))
        if (isFile(candidate)) {
            manual = candidate;
            break;
        }
    if (manual.empty()) return;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Runs in the child after 0 to 2 are set; the host's own descriptors stay open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    char program[] = "xdg-open";
    char* argv[] = {program, manual.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, &actions, nullptr, argv, environ) == 0) viewers.push_back(pid);
    posix_spawn_file_actions_destroy(&actions);
}

std::vector<std::string> manualCandidates(const std::string& moduleDir) {
    std::vector<std::string> out;
    if (!moduleDir.empty()) {
        out.push_back(moduleDir + "/../../share/doc/vantrel/vantrel.html");
        out.push_back(moduleDir + "/manual/vantrel.html");
    }
    out.push_back("/usr/share/doc/vantrel/vantrel.html");
    return out;
}

}  // namespace panel
